// Refunds over TCP against the private database: reimbursement accounts, cashback, the
// refund checks and the confirmation (numbering, spread over payments, companions, BP-e
// events after the commit, two clients at once), the card-programme row and the e-mail.
#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Tarifa.h"
#include "payments/uSMDevolucao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Convert.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "sales/VendasTeste.h"

namespace vendastest {
namespace devolucao_teste {

platform::Variant D(double v) { return platform::Variant(v); }

std::shared_ptr<platform::DataPacket> Pacote(const json::value& v) {
    const json::string& xml = v.as_object().at("packet").as_string();
    return platform::DataPacket::FromXml(std::string_view(xml.data(), xml.size()));
}
json::value ComoJson(const platform::DataPacket& p) { return json::object{{"packet", p.ToXml()}}; }
double Valor(const platform::DataPacket& p, size_t linha, const char* campo) {
    const platform::Variant& v = p.Value(linha, campo);
    return v.IsEmpty() ? 0.0 : v.AsCurrency().ToDouble();
}

// Every ticket a test makes gets a number of this process's own.
std::string NovoBilhete() {
    static std::atomic<int> n{0};
    return std::to_string(1000000000LL + (::getpid() % 90000) * 10000LL + ++n);
}

class DevolucaoTest : public VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        if (HasFatalFailure()) return;
        agenciaCodigo = dados->Codigo("D");
        agencia = dados->Inserir("VRK.Seccionamento",
                                 {{"Codigo", V(agenciaCodigo)}, {"Nome", V("Agência devoluções")}, {"Localidade_Id", V(2201)}});
        cliente = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente devolução")}, {"Tipo", V("Fisica")}});
        dados->Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(cliente)}, {"CPF", V("99988877766")}});
        Operador.Seccionamento_Id = agencia;
        Operador.Seccionamento_Codigo = agenciaCodigo;
        Pdv.Close();
        Conectar(Pdv);
        sessao.Usuario_Id = 3002;
        sessao.Seccionamento_Id = agencia;
        sessao.Seccionamento_Codigo = agenciaCodigo;
        sessao.Seccionamento_Nome = "Agência devoluções";
        sessao.Terminal_Id = 1;
        sessao.Funcionario_CodigoSAT = "3001";
        sessao.Funcionario_NomeUsual = "Operador";
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", "Devolução");
        Parametros.Definir("HabilitaDevolucaoSCD", "N");
        Parametros.Definir("PrazoDireitoDeArrependimento", "7");
        Parametros.Definir("MaxAntDevolverPassagem", "180");
        Parametros.Definir("HabilitaDevolucaoContaReembolso", "S");
        // What the refunds write goes at the end, before the rows they name.
        Limpeza.Primeiro("DELETE FROM VRK.VendaPagamentoReembolso WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.DevolucaoPassagemItem WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        Limpeza.Primeiro("DELETE FROM VRK.VendaTransacaoCartao WHERE DevolucaoPassagem_Id IN (SELECT Id FROM "
                         "VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " + std::to_string(agencia) + ")");
        Limpeza.push_back("DELETE FROM VRK.DevolucaoPassagem WHERE Seccionamento_Id_AgenciaEmitente = " +
                          std::to_string(agencia));
        Limpeza.push_back("DELETE FROM VRK.EnviarEmail WHERE Destinatario = 'devolucoes@velumar.example' AND "
                          "Mensagem LIKE '%" + agenciaCodigo + "%'");
    }

    // A ticket of the test's agency (issuing agency, company 00001, model BPE unless told).
    int32_t Passagem(double tarifa, double taxa = 0, const std::string& tipo = "01", const std::string& modelo = "BPE",
                     const std::string& viagem = "", const std::string& poltrona = "") {
        const int32_t p = dados->Inserir(
            "DaROD.MSGPA50",
            {{"Codigo", V("00001")}, {"Empresa", V("00001")}, {"Modelo", V(std::string(10 - modelo.size(), ' ') + modelo)},
             {"Serie", V("    1")}, {"Bilhete", V(NovoBilhete())}, {"CodOrig", V("0001")}, {"CodDes", V("0120")},
             {"CodEmb", V("0001")}, {"Desemb", V("0120")}, {"CodAgExt", V(agenciaCodigo)}, {"Tarifa", D(tarifa)},
             {"TaxaEmb", D(taxa)}, {"Seguro", D(0)}, {"Pedagio", D(0)}, {"Balsa", D(0)}, {"TipoBilh", V(tipo)},
             {"SitBilh", V("N")}, {"NomePass", V("PASSAGEIRO DEVOLUCAO")},
             {"Venda", V(platform::FormatDateTime("yyyy-mm-dd", platform::Today()))},
             {"Viagem", viagem.empty() ? Nulo() : V(viagem)}, {"HorPart", viagem.empty() ? Nulo() : V("08:00:00")},
             {"Poltrona", poltrona.empty() ? Nulo() : V(poltrona)}});
        Limpeza.Primeiro("DELETE FROM DaROD.MSATA63 WHERE MSGPA50_Id = " + std::to_string(p));
        Limpeza.Primeiro("DELETE FROM KaPassagem.VendaItemStatus WHERE VendaItem_Id IN (SELECT Id FROM VRK.VendaItemBPe "
                         "WHERE MSGPA50_Id = " + std::to_string(p) + ")");
        return p;
    }
    int32_t Venda(const std::vector<int32_t>& passagens, const std::string& sistema = "VRK",
                  const std::string& tipo = "Venda", int32_t pessoa = 0) {
        const int32_t v = dados->Inserir("VRK.Venda", {{"Confirmada", V(1)}, {"Seccionamento_Id", V(agencia)},
                                                       {"Sistema", V(sistema)}, {"Tipo", V(tipo)},
                                                       {"Pessoa_Id_Cliente", pessoa ? V(pessoa) : Nulo()}});
        for (int32_t p : passagens) dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(v)}, {"MSGPA50_Id", V(p)}});
        return v;
    }
    int32_t Pagamento(int32_t venda, const std::string& tipo, double valor) {
        return dados->Inserir("VRK.VendaPagamento", {{"Venda_Id", V(venda)}, {"Tipo", V(tipo)}, {"Valor", D(valor)}});
    }

    json::value Sessao() const { return platform::rpc::TransferToJson(sessao); }

    // VerificarPassagemV1 of a ticket by id (its key read back).
    json::array ArgsVerificar(int32_t passagem, bool multa, bool taxa, double ag = 0, double fat = 0, double cb = 0,
                              bool permitir = false) {
        const std::string chave = Linhas("SELECT Codigo, TRIM(Modelo), TRIM(Serie), Bilhete FROM DaROD.MSGPA50 WHERE Id = " +
                                         std::to_string(passagem));
        std::vector<std::string> p;
        std::string atual;
        for (char ch : chave) {
            if (ch == '|' || ch == ';') { p.push_back(atual); atual.clear(); } else atual += ch;
        }
        return json::array{p.at(0), p.at(1), p.at(2), p.at(3), multa, taxa, ag, fat, cb, Sessao(), nullptr, permitir};
    }
    std::shared_ptr<platform::DataPacket> Verificar(int32_t passagem, bool multa = false, bool taxa = true) {
        return Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagemV1", ArgsVerificar(passagem, multa, taxa)).Result);
    }
    std::string ErroVerificar(int32_t passagem, bool multa = false, bool taxa = true) {
        return ErroDe(Pdv, "VerificarPassagemV1", ArgsVerificar(passagem, multa, taxa));
    }
    std::string ErroDe(velumar::test::RpcClient& c, const std::string& metodo, json::array args) {
        try {
            c.Call("TSMDevolucao", metodo, std::move(args));
        } catch (const velumar::test::RpcError& e) {
            return e.Message;
        }
        return {};
    }
    TDevolucaoPassagemV2 Cabecalho(const std::string& situacao = "Devolução", bool multa = false) {
        TDevolucaoPassagemV2 c;
        c.AgenciaEmitente_Id = agencia;
        c.AgenteEmitente_Id = 3001;
        c.DevolucaoPassagemTipo_Id = 54001;
        c.PessoaCliente_Id = cliente;
        c.PessoaCliente_nome = "Cliente devolução";
        c.PessoaCliente_doc = "99988877766";
        c.DevolverTaxaEmbarque = true;
        c.CobrarMulta = multa;
        c.Situacao = situacao;
        c.Observacao = "teste " + agenciaCodigo;
        return c;
    }
    json::array ArgsConfirmar(const platform::DataPacket& linhas, const TDevolucaoPassagemV2& cab,
                              const TContaReembolso& conta = TContaReembolso()) {
        return json::array{ComoJson(linhas), nullptr, Sessao(), platform::rpc::TransferToJson(cab),
                           platform::rpc::TransferToJson(conta)};
    }
    int32_t Confirmar(const platform::DataPacket& linhas, const TDevolucaoPassagemV2& cab,
                      velumar::test::RpcClient* c = nullptr) {
        auto r = (c ? *c : Pdv).Call("TSMDevolucao", "ConfirmarDevolucaoPassagemV4", ArgsConfirmar(linhas, cab));
        return int32_t(r.Result.as_int64());
    }
    std::string Linhas(const std::string& sql) {
        platform::Query q(db.get());
        q.SetSQL(sql);
        q.Open();
        std::string r;
        for (; !q.Eof(); q.Next()) {
            for (int i = 0; i < q.FieldCount(); ++i)
                r += (i ? "|" : "") + (q.Fields(i).IsNull() ? "<null>" : q.Fields(i).AsString());
            r += ";";
        }
        return r;
    }
    void Executar(const std::string& sql) {
        platform::Query q(db.get());
        q.ExecSQL(sql);
    }
    void ContaCartao() {
        dados->Inserir("VRK.SeccionamentoCartaoKacard", {{"Seccionamento_Id", V(agencia)}, {"Ativo", V(1)}});
    }
    void SerieVoucher() {
        dados->Inserir("VRK.SerieBilheteContador", {{"Agencia", V(agenciaCodigo)}, {"Empresa", V("00001")},
                                                   {"Modelo", V("VOUCHER")}, {"Serie", V("1")},
                                                   {"UltimoBilhete", V(int64_t(500000000 + ::getpid() % 90000 * 1000))}});
        Limpeza.Primeiro("DELETE FROM VRK.PassagemVinculo WHERE Tipo = 9 AND Passagem_Id_Principal IN (SELECT Id FROM "
                         "DaROD.MSGPA50 WHERE CodAgExt = '" + agenciaCodigo + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id IN (SELECT Id FROM DaROD.MSGPA50 WHERE "
                          "TipoBilh = '24' AND Agencia = '" + agenciaCodigo + "')");
        Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE TipoBilh = '24' AND Agencia = '" + agenciaCodigo + "'");
    }

    std::string agenciaCodigo;
    int32_t agencia = 0;
    int32_t cliente = 0;
    TSessao sessao;
};

// ---- Reimbursement accounts ----

TEST_F(DevolucaoTest, ReimbursementAccountsAreLinkedReusedOrLeftOut) {
    const int32_t p = Passagem(100);
    const int32_t venda = Venda({p}, "VRK", "Venda", cliente);
    const int32_t pix = Pagamento(venda, "Pix", 40);
    const int32_t cartao = Pagamento(venda, "Cartão de crédito", 30);
    const int32_t dinheiro = Pagamento(venda, "Dinheiro", 30);
    auto reembolso = [&](int32_t pagamento) {
        return dados->Inserir("VRK.VendaPagamentoReembolso", {{"VendaPagamento_Id", V(pagamento)}, {"Valor", D(10)}});
    };
    Limpeza.Primeiro("DELETE FROM VRK.ContaReembolso WHERE Id IN (SELECT ContaReembolso_Id FROM VRK.PessoaContaReembolso "
                     "WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.PessoaContaReembolso WHERE Pessoa_Id = " + std::to_string(cliente));
    auto gravar = [&](int32_t r, int32_t tipoChave, const std::string& chave) {
        TContaReembolso c;
        c.TipoReembolso = 0;
        c.TipoChave = tipoChave;
        c.ChavePix = chave;
        c.Pessoa_Id = cliente;
        c.VendaPagamentoReembolso_Id = r;
        auto out = Pdv.Call("TSMPagamento", "GravarVendaPagamentoReembolso", {platform::rpc::TransferToJson(c)});
        TContaReembolso volta;
        platform::rpc::TransferFromJson(out.Out.at(0), volta);
        return volta.Id;
    };
    const int32_t r1 = reembolso(pix), r2 = reembolso(pix), r3 = reembolso(cartao), r4 = reembolso(dinheiro),
                  r5 = reembolso(pix);
    const int32_t nova = gravar(r1, 0, "99988877766");
    EXPECT_GT(nova, 0);
    EXPECT_EQ(gravar(r2, 0, "99988877766"), 0) << "same data reuses the account, Id left as given";
    EXPECT_EQ(gravar(r3, 0, "99988877766"), 0);
    EXPECT_EQ(gravar(r4, 0, "99988877766"), 0);
    EXPECT_GT(gravar(r5, 9, "99988877766"), nova) << "an unknown key type is another account";
    const std::string ids = std::to_string(r1) + "," + std::to_string(r2) + "," + std::to_string(r3) + "," +
                            std::to_string(r4) + "," + std::to_string(r5);
    EXPECT_EQ(Linhas("SELECT IF(ContaReembolso_Id = " + std::to_string(nova) +
                     ", 'nova', IFNULL(ContaReembolso_Id, 'nada')) FROM VRK.VendaPagamentoReembolso WHERE Id IN (" + ids +
                     ") ORDER BY Id")
                  .substr(0, 20),
              "nova;nova;nada;nada;");
    EXPECT_EQ(Linhas("SELECT C.TipoReembolso, IFNULL(C.TipoChave, 'NULL'), C.ChavePix, IFNULL(C.TipoConta, 'NULL') FROM "
                     "VRK.ContaReembolso C JOIN VRK.PessoaContaReembolso P ON P.ContaReembolso_Id = C.Id WHERE "
                     "P.Pessoa_Id = " + std::to_string(cliente) + " ORDER BY C.Id"),
              "PIX|CPF|99988877766|Conta poupança;PIX|NULL|99988877766|Conta poupança;");
}

// ---- Cashback ----

TEST_F(DevolucaoTest, CashbackIsCreditedOnceAndGivenBackOnARefund) {
    const int32_t carteira = dados->Inserir("VRK.CarteiraDigital", {{"Pessoa_Id", V(cliente)}});
    dados->Inserir("VRK.CarteiraDigitalSituacao", {{"CarteiraDigital_Id", V(carteira)}, {"Situacao", V("Normal")}});
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                     "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira) + ")");
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " + std::to_string(carteira));
    const int32_t p = Passagem(50);
    TGerarCashback g;
    g.CarteiraDigital_Id = carteira;
    g.Usuario_Id = 3002;
    g.Seccionamento_Id = agencia;
    g.Cashback_Id = 1;
    g.Passagem_Id = p;
    g.Referencia_Id = p;
    g.Tipo = "Cashback";
    g.Valor = platform::Currency::FromDouble(0.125);
    g.Utilizado = "Não";
    g.DataOperacao = platform::Now();
    g.DataValidade = platform::IncMonth(platform::Today(), 12);
    for (int vez = 0; vez < 2; ++vez)
        EXPECT_EQ(Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", {platform::rpc::TransferToJson(g)}).Result,
                  json::value(true));
    const std::string itens = "SELECT I.Valor, COUNT(C.Id) FROM VRK.CarteiraDigitalItem I LEFT JOIN "
                              "VRK.CarteiraDigitalItemCashback C ON C.CarteiraDigitalItem_Id = I.Id WHERE "
                              "I.CarteiraDigital_Id = " + std::to_string(carteira) + " GROUP BY I.Id ORDER BY I.Id";
    EXPECT_EQ(Linhas(itens), "0,12|1;");

    // Two clients crediting one ticket at once make one item.
    g.Valor = platform::Currency::FromDouble(0.375);
    velumar::test::RpcClient outro;
    Conectar(outro);
    std::thread t([&] { outro.Call("TSMCashBack", "GerarCreditoDigitalCashBack", {platform::rpc::TransferToJson(g)}); });
    Pdv.Call("TSMCashBack", "GerarCreditoDigitalCashBack", {platform::rpc::TransferToJson(g)});
    t.join();
    EXPECT_EQ(Linhas(itens), "0,12|1;0,38|1;");

    // A refund whose wallet payment spent a cashback credit gives it back.
    const int32_t venda = Venda({p});
    const int32_t pagamento = Pagamento(venda, "Carteira digital", 20);
    const int32_t consumido = dados->Inserir(
        "VRK.CarteiraDigitalItem", {{"CarteiraDigital_Id", V(carteira)}, {"Tipo", V("Cashback")}, {"Valor", D(20)},
                                    {"Referencia_Id", V(p)}, {"Utilizado", V("Pagamento")}, {"DataValidade", V("2099-12-31")}});
    dados->Inserir("VRK.CarteiraDigitalItemCashback", {{"CarteiraDigitalItem_Id", V(consumido)}, {"Cashback_Id", V(1)},
                                                       {"Passagem_Id", V(p)}, {"Ativo", V(1)}});
    dados->Inserir("VRK.CarteiraDigitalItemVendaPagamento",
                   {{"CarteiraDigitalItem_Id", V(consumido)}, {"VendaPagamento_Id", V(pagamento)}});
    const int32_t devolucao = dados->Inserir("VRK.DevolucaoPassagem", {{"Seccionamento_Id_AgenciaEmitente", V(agencia)}});
    dados->Inserir("VRK.VendaPagamentoReembolso",
                   {{"VendaPagamento_Id", V(pagamento)}, {"Valor", D(12.5)}, {"DevolucaoPassagem_Id", V(devolucao)}});
    Pdv.Call("TSMCashBack", "EstornarCashback", {true, devolucao, agencia, 3002});
    EXPECT_EQ(Linhas("SELECT Valor, Utilizado, Observacao, Estornado FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id = " +
                     std::to_string(carteira) + " AND Id >= " + std::to_string(consumido) + " ORDER BY Id"),
              "20|Pagamento|<null>|True;12,5|Não|Cashback restituído|False;");
}

TEST_F(DevolucaoTest, TheSaleCreditsCashbackThroughTheInstalledHook) {
    const int32_t p = Passagem(50);
    dados->Inserir("DaROD.MSGPA50Complemento", {{"MSGPA50_Id", V(p)}, {"Passageiro_Id", V(cliente)}});
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id = " + std::to_string(p));
    Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE Referencia_Id = " + std::to_string(p) +
                     " AND Tipo = 'Cashback'");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN (SELECT Id FROM "
                      "VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente) + ")");
    Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(cliente));
    const std::string bilhete = Linhas("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p));
    platform::DataPacket linhas;
    for (const char* f : {"Empresa_Codigo", "Bilhete_Modelo", "Bilhete_Serie", "Bilhete_Numero", "Passageiro_CPF"}) {
        platform::PacketField c;
        c.Name = f;
        c.Size = 20;
        linhas.AddField(c);
    }
    for (const char* f : {"CashBack_Id"}) {
        platform::PacketField c;
        c.Name = f;
        c.Type = platform::FieldType::Integer;
        linhas.AddField(c);
    }
    for (const char* f : {"CashBack_Valor", "CashBack_Percentagem"}) {
        platform::PacketField c;
        c.Name = f;
        c.Type = platform::FieldType::Currency;
        linhas.AddField(c);
    }
    linhas.AppendRow({platform::Variant(std::string("00001")), platform::Variant(std::string("BPE")),
                      platform::Variant(std::string("1")), platform::Variant(bilhete.substr(0, bilhete.size() - 1)),
                      platform::Variant(std::string("99988877766")), platform::Variant(int64_t(1)),
                      platform::Variant(platform::Currency::FromDouble(2.5)),
                      platform::Variant(platform::Currency::FromDouble(5))});
    for (int vez = 0; vez < 2; ++vez)
        EXPECT_EQ(Pdv.Call("TSMVendas", "VerificarEIncluirCashbackVenda", {0, ComoJson(linhas), Sessao()}).Result,
                  json::value(true));
    EXPECT_EQ(Linhas("SELECT I.Valor, C.Ativo FROM VRK.CarteiraDigitalItem I JOIN VRK.CarteiraDigitalItemCashback C ON "
                     "C.CarteiraDigitalItem_Id = I.Id WHERE I.Referencia_Id = " + std::to_string(p)),
              "2,5|False;");
}

}  // namespace devolucao_teste
}  // namespace vendastest

namespace vendastest {
namespace devolucao_teste {

// ---- Eligibility ----

TEST_F(DevolucaoTest, EligibilityRefusesWhatCannotBeRefunded) {
    const int32_t devolvida = Passagem(50);
    const int32_t cancelada = Passagem(50);
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(devolvida));
    Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'C' WHERE Id = " + std::to_string(cancelada));
    EXPECT_EQ(ErroVerificar(devolvida), "A passagem informada já foi devolvida!");
    EXPECT_EQ(ErroVerificar(cancelada), "A passagem informada está cancelada!");

    const int32_t idoso = Passagem(0, 0, "11");
    Venda({idoso});
    EXPECT_EQ(ErroVerificar(idoso), "A passagem informada é idoso gratuita.\r\nNão é possível fazer a devolução: "
                                    "Realize o evento não embarque.");
    const int32_t idosoPago = Passagem(1, 0, "11");
    Pagamento(Venda({idosoPago}), "Dinheiro", 1);
    EXPECT_EQ(ErroVerificar(idosoPago), "");

    const int32_t semDinheiro = Passagem(100);
    Pagamento(Venda({semDinheiro}), "Dinheiro", 50);
    EXPECT_EQ(ErroVerificar(semDinheiro), std::string("Erro ao verificar total de pagamento a devolver disponível: ") +
                                              kMsgPagamentosInsuficientes);

    // A trip leaving within MaxAntDevolverPassagem minutes needs the supervisor's permission.
    const platform::TDateTime saida = platform::IncMinute(platform::Now(), 60);
    const int32_t proxima = Passagem(80, 0, "01", "BPE", platform::FormatDateTime("yyyy-mm-dd", saida), "10");
    Executar("UPDATE DaROD.MSGPA50 SET HorPart = '" + platform::FormatDateTime("hh:nn:ss", saida) +
             "' WHERE Id = " + std::to_string(proxima));
    Pagamento(Venda({proxima}), "Dinheiro", 80);
    EXPECT_EQ(ErroVerificar(proxima).rfind("Passagem com o embarque configurado!\r\rO prazo máximo era até ", 0), 0u);
    const int32_t supervisor = Usuario(3001);
    Permissao(supervisor, "ZUVIVO", "actPermitirDevolucaoEmbarqueConfigurado", 0);
    platform::rpc::Principal p = Operador;
    p.Usuario_Id = supervisor;
    ASSERT_TRUE(velumar::test::VincularPrincipal(*Servidor, Pdv, p));
    sessao.Usuario_Id = supervisor;
    EXPECT_EQ(ErroVerificar(proxima), "");
    // Another user's session object is refused on TCP.
    sessao.Usuario_Id = 3002;
    EXPECT_NE(ErroVerificar(proxima), "");
}

// Amounts of one ticket: fare, fine, the withdrawal period, how the payments split and
// what the refund situation and ticket type change.
TEST_F(DevolucaoTest, EligibilitySplitsTheRefundOverItsPayments) {
    struct Caso {
        const char* nome;
        double tarifa;
        std::vector<std::pair<const char*, double>> pagamentos;  // oldest first
        bool multa;
        std::string tipoVenda, sistema, tipoBilhete;
        int diasDesdeVenda;
        std::string situacao;  // TipoSituacaoDevolucaoDinheiro
        bool permitir;
        double esperadaMulta, agencia, fatura;
    };
    const std::vector<Caso> casos = {
        {"cartão listado primeiro", 100, {{"Dinheiro", 60}, {"Cartão de crédito", 100}}, false, "Venda", "VRK", "01", 0,
         "Devolução", false, 0, 0, 100},
        {"dinheiro listado primeiro", 100, {{"Cartão de crédito", 100}, {"Dinheiro", 60}}, false, "Venda", "VRK", "01", 0,
         "Devolução", false, 0, 60, 40},
        {"multa de 100", 100, {{"Dinheiro", 100}}, true, "Venda", "VRK", "01", 0, "Devolução", false, 5, 95, 0},
        {"multa de 33,33", 33.33, {{"Dinheiro", 33.33}}, true, "Venda", "VRK", "01", 0, "Devolução", false, 1.67, 31.66,
         0},
        {"último dia do arrependimento", 100, {{"Dinheiro", 100}}, true, "Televenda", "VRK", "01", 7, "Devolução", false,
         0, 100, 0},
        {"dia seguinte", 100, {{"Dinheiro", 100}}, true, "Televenda", "VRK", "01", 8, "Devolução", false, 5, 95, 0},
        {"solicitação vai para a fatura", 60, {{"Dinheiro", 60}}, false, "Venda", "VRK", "01", 0, "Solicitação", false, 0,
         0, 60},
        {"solicitação com devolução permitida", 60, {{"Dinheiro", 60}}, false, "Venda", "VRK", "01", 0, "Solicitação",
         true, 0, 60, 0},
        {"requisitada na fatura", 70, {{"Dinheiro", 70}}, false, "Venda", "VRK", "02", 0, "Devolução", false, 0, 0, 70},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Parametros.Definir("TipoSituacaoDevolucaoDinheiro", c.situacao);
        const int32_t p = Passagem(c.tarifa, 0, c.tipoBilhete);
        Executar("UPDATE DaROD.MSGPA50 SET Venda = DATE_SUB(CURDATE(), INTERVAL " + std::to_string(c.diasDesdeVenda) +
                 " DAY) WHERE Id = " + std::to_string(p));
        const int32_t venda = Venda({p}, c.sistema, c.tipoVenda);
        for (const auto& [tipo, valor] : c.pagamentos) Pagamento(venda, tipo, valor);
        auto args = ArgsVerificar(p, c.multa, true);
        args[11] = c.permitir;
        auto r = Pacote(Pdv.Call("TSMDevolucao", "VerificarPassagemV1", args).Result);
        ASSERT_EQ(r->RowCount(), 1u);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "Multa"), c.esperadaMulta);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaAgencia"), c.agencia);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaFatura"), c.fatura);
        // A requisition ticket's invoice amount is set after the flags, which keep the split's.
        EXPECT_EQ(r->Value(0, "TemPagtoCartaoCredito").AsInteger(), c.fatura > 0 && c.tipoBilhete != "02" ? 1 : 0);
        EXPECT_EQ(r->Value(0, "Venda_Id").AsInteger(), venda);
    }
}

TEST_F(DevolucaoTest, WebTicketsAndJourneys) {
    const int32_t web = Passagem(80);
    Venda({web}, "portais");
    for (const char* scd : {"N", "S"}) {
        SCOPED_TRACE(scd);
        Parametros.Definir("HabilitaDevolucaoSCD", scd);
        auto r = Verificar(web);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaAgencia"), scd[0] == 'S' ? 80 : 0);
        EXPECT_DOUBLE_EQ(Valor(*r, 0, "DevolverViaFatura"), scd[0] == 'S' ? 0 : 80);
    }
    // Every normal ticket of the journey comes back, asked by any one of them.
    const int32_t ida = Passagem(40), volta = Passagem(45);
    const int32_t venda = Venda({ida, volta});
    Pagamento(venda, "Dinheiro", 85);
    const int32_t trecho = dados->Inserir("VRK.VendaTrecho", {{"Venda_Id", V(venda)}});
    dados->Inserir("VRK.VendaTrechoItem", {{"VendaTrecho_Id", V(trecho)}, {"MSGPA50_Id", V(ida)}});
    dados->Inserir("VRK.VendaTrechoItem", {{"VendaTrecho_Id", V(trecho)}, {"MSGPA50_Id", V(volta)}});
    auto r = Verificar(volta);
    ASSERT_EQ(r->RowCount(), 2u);
    EXPECT_EQ(r->Value(0, "Passagem_Id").AsInteger(), ida);
    EXPECT_EQ(r->Value(1, "Passagem_Id").AsInteger(), volta);
    EXPECT_EQ(r->Value(1, "VendaTrecho_Id").AsInteger(), trecho);
}

}  // namespace devolucao_teste
}  // namespace vendastest
