// The BP-e ticket and payment packets over TCP against the private database: the demo
// tickets of agency 9701 (read only), and sales of the tests' own for the payment split.
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "support/HostTestServer.h"
#include "support/TestDb.h"

namespace {

namespace json = boost::json;
using velumar::test::PacoteDe;

const std::string& PastaInstanciaPacotes() {
    static const std::string pasta = velumar::test::CriarPastaInstancia("bpe_pacotes");
    return pasta;
}

struct TPacotes {
    std::shared_ptr<const platform::DataPacket> passagem, pagamento;
};

std::string Texto(const platform::DataPacket& p, size_t linha, const char* campo) {
    const int i = p.FieldIndexOf(campo);
    if (i < 0) return "<sem campo>";
    const platform::Variant& v = p.Value(linha, size_t(i));
    return v.IsNull() ? std::string("<null>") : v.AsString();
}
double Numero(const platform::DataPacket& p, size_t linha, const char* campo) {
    return p.Value(linha, size_t(p.FieldIndexOf(campo))).AsFloat();
}

class BPePacotesTest : public velumar::test::ServidorModuloTest {
protected:
    BPePacotesTest() : ServidorModuloTest("TSMBPe") {}
    void SetUp() override {
        PastaInstanciaPacotes();
        ServidorModuloTest::SetUp();
    }

    TPacotes Carregar(const char* metodo, int32_t passagem) {
        auto r = Pdv.Call(Classe, metodo, {passagem});
        EXPECT_TRUE(r.Result.as_bool());
        EXPECT_EQ(r.Out.size(), 2u);
        return {PacoteDe(r.Out.at(0)), PacoteDe(r.Out.at(1))};
    }
    int32_t Inserir(const std::string& sql, const std::string& tabela) {
        db->ExecSQL(sql);
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.push_back("DELETE FROM " + tabela + " WHERE Id = " + std::to_string(id));
        return id;
    }
    // A ticket of sale `venda` copied from demo ticket 97011 with its model, type and fare.
    int32_t Passagem(int32_t venda, const std::string& modelo, const std::string& tipo, const std::string& tarifa) {
        const int32_t id = Inserir(
            "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Linha, CodLin, Sentido, Saida, HorInic, "
            "Viagem, HorPart, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, TipoBilh, SitBilh, Tarifa, Venda, "
            "Categ) SELECT Codigo, Empresa, '" + modelo + "', Serie, LPAD(FLOOR(RAND() * 1e9), 10, '0'), Linha, CodLin, "
            "Sentido, Saida, HorInic, Viagem, HorPart, CodOrig, CodDes, CodEmb, Desemb, CodAgExt, Operador, '" + tipo +
                "', 'N', " + tarifa + ", Venda, Categ FROM DaROD.MSGPA50 WHERE Id = 97011",
            "DaROD.MSGPA50");
        Inserir("INSERT INTO VRK.VendaItemBPe (Venda_Id, MSGPA50_Id) VALUES (" + std::to_string(venda) + ", " +
                    std::to_string(id) + ")",
                "VRK.VendaItemBPe");
        return id;
    }
    int32_t Venda() {
        return Inserir("INSERT INTO VRK.Venda (Confirmada, Tipo, Seccionamento_Id, DataRegistro, HoraRegistro, "
                       "Pessoa_Id_Vendedor, Usuarios_Id) VALUES (1, 'Venda', 97001, '2026-12-01', '12:00:00', 3001, 3002)",
                       "VRK.Venda");
    }
    void Pagamento(int32_t venda, const std::string& tipo, const std::string& valor, const std::string& bandeira = "") {
        const int32_t p = Inserir("INSERT INTO VRK.VendaPagamento (Venda_Id, Tipo, Valor) VALUES (" +
                                      std::to_string(venda) + ", '" + tipo + "', " + valor + ")",
                                  "VRK.VendaPagamento");
        if (!bandeira.empty())
            Inserir("INSERT INTO VRK.VendaPagamentoItem (VendaPagamento_Id, QtdParcela, ComprovanteNSU, "
                    "AutorizacaoCodigo, CartaoBandeira) VALUES (" + std::to_string(p) + ", 2, '123', 'AUT', '" +
                        bandeira + "')",
                    "VRK.VendaPagamentoItem");
    }
};

// A demo ticket gives one row of 164 fields in the published order and spelling, with the
// issuing person of the selling agency, the state's IBGE code and CST codes, the emitting
// company and the consultation address; its sale's payment comes as recorded.
TEST_F(BPePacotesTest, TicketPacketOfADemoTicket) {
    const TPacotes p = Carregar("BPe_CarregarDadosPassagem", 97001);
    ASSERT_TRUE(p.passagem);
    ASSERT_EQ(p.passagem->RowCount(), 1u);
    const std::vector<std::string> colunas = velumar::test::Colunas(*p.passagem);
    ASSERT_EQ(colunas.size(), 164u);
    const std::vector<std::pair<size_t, const char*>> posicoes{
        {1, "Id"},         {7, "vendaTrechoItem_id"},      {9, "Linha_Codigo"},     {37, "VandaMelhorIdade"},
        {38, "ViagemId"},  {80, "Tarifa"},                 {102, "DescontoRecurso"}, {127, "EmpresaEmitente_TAR"},
        {157, "TipoCortesia"}, {162, "eFeriado"},          {164, "TipoBilheteIntransferivel"}};
    for (const auto& [n, nome] : posicoes) EXPECT_EQ(colunas[n - 1], nome) << n;

    const platform::DataPacket& d = *p.passagem;
    const std::vector<std::pair<const char*, std::string>> valores{
        {"Linha_Codigo", "9700"},
        {"Embarque_UF", "AC"},
        {"Embarque_Codigo", "9701"},
        {"Embarque_CodigoInstalacaoANTT", "11001"},
        {"BPeTipoCST_Codigo", "00"},
        {"AgenciaEmitente_RazaoSocial", "Rio Branco Turismo S/A"},
        {"AgenciaEmitente_CNPJ", "05698765000120"},
        {"AgenciaEmitente_EnderecoNumero", "1200"},
        {"AgenciaEmitente_Nome", "9701 - Agência Rio Branco"},
        {"AgenciaAutorizada_CodigoIBGE", "12"},
        {"EmpresaEmitente_CNPJ", "12345678000195"},
        {"URLConsultaPublica", "https://bpe.exemplo.invalid/ac/consulta"},
        {"Viagem_Tipo", "01"},
        {"Passageiro_Nome", "ANA PAGA"},
        {"TipoBilheteAcompanhante", "0"},
        {"PassagemSubstituida_Codigo", "<null>"},
        {"AgenteEmitente_Login", "admin"}};
    for (const auto& [campo, valor] : valores) EXPECT_EQ(Texto(d, 0, campo), valor) << campo;
    EXPECT_DOUBLE_EQ(Numero(d, 0, "TarifaReal"), 100.0);

    // The web platform reaches both methods over REST (the host answers a REST call with
    // the return value alone), and a split of an unknown ticket with its error.
    for (const char* metodo : {"BPe_CarregarDadosPassagem/97001", "BPe_CarregarDadosPassagemPagamentoRateio/97011"}) {
        const auto rest = Rest(metodo);
        EXPECT_EQ(rest.Status, 200) << metodo;
        EXPECT_EQ(rest.Corpo, "true") << metodo;
    }
    const auto erro = Rest("BPe_CarregarDadosPassagemPagamentoRateio/989999999");
    EXPECT_NE(erro.Corpo.find("Venda não encontrada para o bilhete informado."), std::string::npos) << erro.Corpo;

    ASSERT_TRUE(p.pagamento);
    ASSERT_EQ(p.pagamento->RowCount(), 1u);
    EXPECT_EQ(Texto(*p.pagamento, 0, "FormaDePagamento"), "Dinheiro");
    const std::vector<std::string> pagamento = velumar::test::Colunas(*p.pagamento);
    EXPECT_EQ(pagamento, (std::vector<std::string>{"Id", "DataOperacao", "PlanoPagamento_Id", "FormaDePagamento",
                                                  "Valor", "ValorPago", "QtdParcelaTEF", "Bandeira",
                                                  "CodigoAutorizacao", "Bandeira_Id", "Comprovante1Via",
                                                  "Comprovante2Via", "CodigoAutorizacao_1", "NSU",
                                                  "CarteiraDigital_Id", "CarteiraDigitalItem_Id",
                                                  "CarteiraDigital_Nome"}));
}

// The demo tickets of other kinds: an open-dated one has no trip, a pass holder's companion
// travelling under another name is flagged, an employee's courtesy names its kind.
TEST_F(BPePacotesTest, TicketPacketEdgeRows) {
    struct Caso {
        int32_t passagem;
        const char* campo;
        const char* valor;
    };
    for (const Caso& c : {Caso{97007, "Viagem_Tipo", "00"}, Caso{97007, "Embarque_ViagemData", "<null>"},
                          Caso{97007, "Viagem_DataSaida", "<null>"}, Caso{97007, "Viagem_SeccInicioID", "<null>"},
                          Caso{97007, "Viagem_Plataforma", "<null>"}, Caso{97008, "TipoBilheteAcompanhante", "1"},
                          Caso{97004, "TipoCortesia", "Funcionário"}, Caso{97004, "IsentarGeral", "True"}}) {
        SCOPED_TRACE(std::to_string(c.passagem) + " " + c.campo);
        const TPacotes p = Carregar("BPe_CarregarDadosPassagem", c.passagem);
        ASSERT_EQ(p.passagem->RowCount(), 1u);
        EXPECT_EQ(Texto(*p.passagem, 0, c.campo), c.valor);
    }
}

// A ticket not in state "N", or without a BP-e item, gives no row; the split then fails on
// the sale, behind its own prefix.
TEST_F(BPePacotesTest, NoRowForATicketThatIsNotABPeInStateN) {
    const int32_t venda = Venda();
    const int32_t cancelada = Passagem(venda, " BPE9701AC", "01", "50");
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(cancelada));
    for (int32_t id : {cancelada, 989999999}) {
        const TPacotes p = Carregar("BPe_CarregarDadosPassagem", id);
        ASSERT_TRUE(p.passagem);
        EXPECT_EQ(p.passagem->RowCount(), 0u) << id;
    }
    EXPECT_EQ(Erro("BPe_CarregarDadosPassagemPagamentoRateio", {989999999}),
              "Problemas ao gerar dados para impressão passagem e formas de pagamento: "
              "Venda não encontrada para o bilhete informado.");
}

// The split: each payment type once, its value shared among the sale's paid vouchers (the
// insurance voucher apart), unrounded; no voucher in the sale shares nothing.
TEST_F(BPePacotesTest, PaymentSplit) {
    const TPacotes demo = Carregar("BPe_CarregarDadosPassagemPagamentoRateio", 97011);
    ASSERT_EQ(demo.pagamento->RowCount(), 1u);
    const platform::DataPacket& s = *demo.pagamento;
    EXPECT_EQ(velumar::test::Colunas(s).size(), 19u);
    EXPECT_DOUBLE_EQ(Numero(s, 0, "Valor"), 105.0);
    EXPECT_DOUBLE_EQ(Numero(s, 0, "ValorPago"), 105.0);
    EXPECT_DOUBLE_EQ(Numero(s, 0, "TotalSeguroViagem"), 5.0);
    EXPECT_EQ(Texto(s, 0, "Cartao"), "True");
    EXPECT_EQ(Texto(s, 0, "Bandeira_Id"), "1");
    EXPECT_EQ(Texto(s, 0, "Forma_Id"), "0");
    EXPECT_EQ(Texto(s, 0, "Passagem_Id"), "<null>");

    // Three vouchers, two cash payments and a card of an unlisted brand.
    const int32_t venda = Venda();
    const int32_t v1 = Passagem(venda, "   VOUCHER", "01", "10");
    Passagem(venda, "   VOUCHER", "01", "10");
    Passagem(venda, "   VOUCHER", "01", "10");
    Pagamento(venda, "Dinheiro", "10.00");
    Pagamento(venda, "Dinheiro", "10.00");
    Pagamento(venda, "Cartão de crédito", "10.00", "Elo Credito");
    const TPacotes p = Carregar("BPe_CarregarDadosPassagemPagamentoRateio", v1);
    ASSERT_EQ(p.pagamento->RowCount(), 2u);
    EXPECT_EQ(Texto(*p.pagamento, 0, "Forma"), "Dinheiro");
    EXPECT_DOUBLE_EQ(Numero(*p.pagamento, 0, "Valor"), 6.6666);
    EXPECT_EQ(Texto(*p.pagamento, 0, "Cartao"), "False");
    EXPECT_EQ(Texto(*p.pagamento, 1, "Bandeira_Id"), "99");
    EXPECT_EQ(Texto(*p.pagamento, 1, "Parcelas"), "2");
    EXPECT_DOUBLE_EQ(Numero(*p.pagamento, 1, "Valor"), 3.3333);

    // Sale 97001 holds only BP-e tickets: nothing to share.
    const TPacotes bpe = Carregar("BPe_CarregarDadosPassagemPagamentoRateio", 97001);
    ASSERT_EQ(bpe.pagamento->RowCount(), 1u);
    EXPECT_DOUBLE_EQ(Numero(*bpe.pagamento, 0, "Valor"), 0.0);
    EXPECT_DOUBLE_EQ(Numero(*bpe.pagamento, 0, "TotalSeguroViagem"), 0.0);
}

// The split variant names the agencies as the state's BP-e maps them and takes the line of
// simultaneous use between them; the other keeps the agencies' own names and takes the line
// recorded with the ticket.
TEST_F(BPePacotesTest, MappedNamesAndSimultaneousLines) {
    Inserir("INSERT INTO VRK.BPeMapeamentoCampoUF (UF_Id, Tabela, Registro_Id, Campo, Valor) VALUES "
            "(97001, 'Seccionamento', 97001, 'Nome', 'RIO BRANCO (RODOVIARIA)')",
            "VRK.BPeMapeamentoCampoUF");
    const int32_t simultanea =
        Inserir("INSERT INTO VRK.Linha (Codigo, SeccionamentoOrigem_Id, SeccionamentoDestino_Id) VALUES "
                "(CONCAT('S', FLOOR(RAND() * 9999)), 97001, 97002)",
                "VRK.Linha");
    Inserir("INSERT INTO VRK.LinhaAproveitamentoSimultaneo (Linha_Id, LinhaSimultanea_Id, Seccionamento_Id_Origem, "
            "Seccionamento_Id_Destino) VALUES (97001, " + std::to_string(simultanea) + ", 97002, 97001)",
            "VRK.LinhaAproveitamentoSimultaneo");
    platform::Query q(db.get());
    q.Open("SELECT Codigo FROM VRK.Linha WHERE Id = " + std::to_string(simultanea));
    const std::string codigo = q.Fields(0).AsString();

    const TPacotes rateio = Carregar("BPe_CarregarDadosPassagemPagamentoRateio", 97002);
    EXPECT_EQ(Texto(*rateio.passagem, 0, "Embarque_Nome"), "RIO BRANCO (RODOVIARIA)");
    EXPECT_EQ(Texto(*rateio.passagem, 0, "Desembarque_Nome"), "Agência Cruzeiro do Sul");
    EXPECT_EQ(Texto(*rateio.passagem, 0, "LinhaSimultanea_Codigo"), codigo);
    EXPECT_EQ(Texto(*rateio.passagem, 0, "Linha_Codigo"), codigo);
    EXPECT_EQ(Texto(*rateio.passagem, 0, "Linha_Passagem_Codigo"), "9700");

    const TPacotes simples = Carregar("BPe_CarregarDadosPassagem", 97002);
    EXPECT_EQ(Texto(*simples.passagem, 0, "Embarque_Nome"), "Agência Rio Branco");
    EXPECT_EQ(Texto(*simples.passagem, 0, "LinhaSimultanea_Codigo"), "<null>");
    EXPECT_EQ(Texto(*simples.passagem, 0, "Linha_Codigo"), "9700");
}

}  // namespace
