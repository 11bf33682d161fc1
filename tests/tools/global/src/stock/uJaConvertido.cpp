// On the list, but converted: it only takes its context, and names the look-alikes the
// check must not take for the service object.
void JaConvertido(TContextoChamada& ctx) {
    TrabalhoDoServidor servidor;
    auto nome = "SvcVelumarServidor.ini";
    ctx.CriarADQueryGravacao();
}
