// Customer e-mails over TCP: the queued row (sender, lower-case recipient, subject, html),
// every database value escaped in the body while the server's own fragments stay HTML,
// the receipt cut into upper-case lines, "Em aberto" for what is not known yet, and no row
// when there is nobody to write to.
#include <string>

#include "AlpTeste.h"

namespace alptest {
namespace {

// Checks the customer e-mails by calling the sending method and then reading the row it leaves in
// VRK.EnviarEmail; no mail server takes part. SetUp creates a customer with awkward data,
// AlpDoCliente creates the sale, and Linha fetches the newest row for the customer's address. The
// expected amounts and "Em aberto" cells follow from the two itineraries made there.
class AlpEmailTest : public AlpTest {
protected:
    void SetUp() override {
        AlpTest::SetUp();
        if (HasFatalFailure()) return;
        // The same address twice: as the customer registered it, and as the queue row is looked
        // up. Codigo gives the same text for the same suffix within a test, which the link checks
        // below also rely on.
        email = "Cliente." + dados->Codigo("E") + "@Exemplo.COM";
        destinatario = "cliente." + dados->Codigo("E") + "@exemplo.com";
        // The tags and the ampersand in the name make a missing escape visible in the body.
        cliente = dados->Inserir("VRK.Pessoa", {{"Nome", V("Ana <b>Souza</b> & Filhos")}, {"Email", V(email)},
                                                {"Telefone1", V("35999990000")}});
        dados->Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(cliente)}, {"CPF", V("12345678909")}});
        Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Destinatario = '" + destinatario + "'");
    }
    // A phone-sale ALP of the customer: one itinerary with a reservation whose ticket has
    // no passenger or seat yet, one itinerary without reservation.
    int32_t AlpDoCliente() {
        const int32_t alp = Alp("Televenda", 1);
        platform::Query q(db.get());
        q.SetSQL("UPDATE VRK.Alp SET Numero = 4321, Pessoa_Id_Cliente = " + std::to_string(cliente) +
                 ", Pessoa_Nome_Destino = 'João \"Retira\"' WHERE Id = " + std::to_string(alp));
        q.ExecSQL();
        // Two seats at 50 and one at 30, each with 5 of charges, give the printed 2 x 55 = 110,00
        // and 1 x 35 = 35,00.
        const int32_t it = Itinerario(alp, 50.0, 2);
        Itinerario(alp, 30.0, 1);
        const int32_t p = dados->Inserir("DaROD.MSGPA50", {{"Codigo", V("00001")}, {"Modelo", V("   RESERVA")},
                                                           {"Serie", V("    1")}, {"Bilhete", V(dados->Codigo("EM"))},
                                                           {"Viagem", V("2027-08-17")}, {"HorPart", V("08:30:00")},
                                                           {"SitBilh", V("N")}});
        dados->Inserir("VRK.AlpPassagemReserva", {{"MSGPA50_Id", V(p)}, {"AlpPassagem_Id", V(it)}});
        Limpeza.push_back("DELETE FROM VRK.AlpRecebimento WHERE ALP_Id = " + std::to_string(alp));
        return alp;
    }
    // The argument is pasted into the SELECT, so it may be a whole SQL expression such as
    // CONCAT_WS and not just a column.
    std::string Linha(const std::string& coluna) {
        return Valor("SELECT " + coluna + " FROM VRK.EnviarEmail WHERE Destinatario = '" + destinatario +
                     "' ORDER BY Id DESC LIMIT 1");
    }

    std::string email, destinatario;
    int32_t cliente = 0;
};

TEST_F(AlpEmailTest, PhoneSaleSummary) {
    const int32_t alp = AlpDoCliente();
    // Braces become spaces, the backslash ends a line, and the text is upper-cased before it is
    // escaped. In the other order "&lt;" would turn into "&LT;" and the expected line would not
    // match.
    dados->Inserir("VRK.AlpRecebimento", {{"ALP_Id", V(alp)}, {"ComprovanteTEF", V("{Via cliente}\\valor <10>")}});
    EXPECT_EQ(Erro("EnviarEmailClienteTelevenda", {alp}), "");
    EXPECT_EQ(Linha("CONCAT_WS('|', Remetente, Assunto, TipoMensagem)"),
              "atendimento@velumar.example|Compra via televenda nº 4321|html");
    const std::string corpo = Linha("Mensagem");
    // The first itinerary has a date from its reservation but no passenger or seat; the second has
    // no reservation, so all three cells stay open.
    for (const std::string esperado :
         {"Ana &lt;b&gt;Souza&lt;/b&gt; &amp; Filhos", "João &quot;Retira&quot;", " VIA CLIENTE <br>VALOR &lt;10&gt;<br>",
          "<td>17/08/2027 08:30</td><td>Em aberto</td><td>Em aberto</td><td>R$ 110,00</td></tr>",
          "<td>Em aberto</td><td>Em aberto</td><td>Em aberto</td><td>R$ 35,00</td></tr>", "40 minutos"})
        EXPECT_NE(corpo.find(esperado), std::string::npos) << esperado;
    // No template marker may be left unreplaced in the finished body.
    EXPECT_EQ(corpo.find("<#"), std::string::npos);
    EXPECT_EQ(corpo.find("<b>Souza"), std::string::npos);
}

TEST_F(AlpEmailTest, PaymentLinkMessage) {
    const int32_t alp = AlpDoCliente();
    dados->Inserir("VRK.AlpPagamentoLink", {{"Alp_Id", V(alp)}, {"LinkCurto", V("https://l.example/" + dados->Codigo("L"))}});
    EXPECT_EQ(Erro("EnviarEmailLinkPagamento", {alp}), "");
    EXPECT_EQ(Linha("Assunto"), "Falta pouco para você concluir sua compra");
    const std::string corpo = Linha("Mensagem");
    const std::string link = "https://l.example/" + dados->Codigo("L");
    EXPECT_NE(corpo.find("href=\"" + link + "\""), std::string::npos);
    EXPECT_NE(corpo.find("Olá, Ana!"), std::string::npos);
    EXPECT_NE(corpo.find("Televenda | Agência Digital"), std::string::npos);
    // The second cell is the number of seats, and the greeting above uses only the first word of
    // the customer's name.
    EXPECT_NE(corpo.find("<td>Em aberto</td><td>2</td><td>Em aberto</td><td>R$ 110,00</td>"), std::string::npos);
    EXPECT_EQ(corpo.find("<#"), std::string::npos);
}

TEST_F(AlpEmailTest, NobodyToWriteToQueuesNothing) {
    const int32_t alp = AlpDoCliente();
    const std::string link = "https://l.example/" + dados->Codigo("N");
    dados->Inserir("VRK.AlpPagamentoLink", {{"Alp_Id", V(alp)}, {"LinkCurto", V(link)}});
    platform::Query q(db.get());
    // The ALP's own id as its number makes the subject unique, so the final count cannot pick up
    // rows from other tests.
    q.SetSQL("UPDATE VRK.Alp SET Numero = " + std::to_string(alp) + " WHERE Id = " + std::to_string(alp));
    q.ExecSQL();
    q.SetSQL("UPDATE VRK.Pessoa SET Email = NULL WHERE Id = " + std::to_string(cliente));
    q.ExecSQL();
    for (const char* metodo : {"EnviarEmailClienteTelevenda", "EnviarEmailLinkPagamento"}) {
        EXPECT_EQ(Erro(metodo, {alp}), "ALP sem cliente ou e-mail para envio.") << metodo;
        // A negative id matches no ALP and must get the same answer as an ALP whose customer has
        // no address.
        EXPECT_EQ(Erro(metodo, {-alp}), "ALP sem cliente ou e-mail para envio.") << metodo;
    }
    // There is no recipient to search by, so the subject covers one method and the link in the
    // body covers the other.
    EXPECT_EQ(Contar("VRK.EnviarEmail WHERE Assunto = 'Compra via televenda nº " + std::to_string(alp) +
                     "' OR Mensagem LIKE '%" + link + "%'"),
              0);
}

}  // namespace
}  // namespace alptest
