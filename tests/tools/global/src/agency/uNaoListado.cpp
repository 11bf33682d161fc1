// Reaches the service object without being on the list.
void NaoListado() { auto q = Servidor().CriarADQueryGravacao(); }
