// The older substitution members over TCP against the private database: what each of
// `_V5`, `_V4`, `_V3` and `_V2` does differently with one and the same exchange (a table
// of exchanges, one observation each, the expected observation per member), two
// terminals on one ticket through `_V4`, and the first member's own exchange (same
// company or another, the notice, a failure that keeps nothing, the old BP-e after the
// commit).
#include <array>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sales/SubstituicaoTeste.h"
#include "sales/changes/uLimiteDevolucao.h"

namespace vendastest {
namespace substituicao_teste {

namespace {
// The position in this array is the member's index m everywhere below: `Args` picks the request
// class by it and `Esperado` lists its observations in the same order. Loops that start at m = 1
// leave out `_V5`.
const char* const kMembros[] = {"ConfirmarSubstituicaoDePassagem_V5", "ConfirmarSubstituicaoDePassagem_V4",
                                "ConfirmarSubstituicaoDePassagem_V3", "ConfirmarSubstituicaoDePassagem_V2"};
// The text the server puts before many error messages. Not every refusal has it: the
// double-exchange refusals of the `_Vn` members are expected bare, while the first member's are
// expected behind it, so each expectation spells out which form it wants.
const char* const kEnvoltorio = "Não foi possível concluir a substituição de passagem\r\r";
}  // namespace

// Adds to the base fixture a way to call any of the four members by index and get its outcome back
// as data, so that one table can compare them. The request is held in its widest class and
// narrowed for each member.
class SubstituicaoVersoesTest : public SubstituicaoBPeTest {
protected:
    // Member m's call with the request cut to its own class.
    json::array Args(int m, const TVendaSubstituicaoV3& v, const TContrato& contrato) {
        // `_V5` has an argument list of its own, built by the base fixture; the layout below
        // serves only the other three.
        if (m == 0) return ArgsV5(v, contrato);
        // The member's number and the request class's number are one apart: `_V4` takes
        // `TVendaSubstituicaoV3`, `_V3` takes `TVendaSubstituicaoV2` and `_V2` takes the plain
        // `TVendaSubstituicao`.
        json::value pedido = m == 1   ? platform::rpc::TransferToJson(v)
                             : m == 2 ? platform::rpc::TransferToJson(static_cast<const TVendaSubstituicaoV2&>(v))
                                      : platform::rpc::TransferToJson(static_cast<const TVendaSubstituicao&>(v));
        return json::array{pedido, false, platform::rpc::TransferToJson(TKaDadosECF()), "", "", 0,
                           platform::rpc::TransferToJson(contrato)};
    }
    // Outcome of one call. `Erro` is empty when the member returned true, the word "false" when it
    // returned false, and otherwise the exception's message. `Tipo` stays -1 when the call threw
    // or the reply has fewer than five out values.
    struct TResultado {
        std::string Erro;  // empty: true
        int64_t Tipo = -1;
    };
    // Never throws for a failed call: the failure ends up in `Erro`, which also keeps an exception
    // from leaving a std::thread body and ending the process. Pass `c` when a second terminal must
    // call at the same time as `Pdv`.
    TResultado Chamar(int m, const TVendaSubstituicaoV3& v, const TContrato& contrato = TContrato(),
                      velumar::test::RpcClient* c = nullptr) {
        TResultado r;
        try {
            const auto resposta = (c ? *c : Pdv).Call(Classe, kMembros[m], Args(m, v, contrato));
            r.Erro = resposta.Result.as_bool() ? "" : "false";
            // Out has its own numbering, not that of the argument list: argument 4 in `Args` is a
            // string, whereas Out[4] is read as a number.
            if (resposta.Out.size() > 4) r.Tipo = resposta.Out[4].as_int64();
        } catch (const std::exception& e) {
            r.Erro = e.what();
            // Drops the 11 characters of "Exception: " so that tests can compare the bare message
            // with equality. A message without that prefix is kept whole.
            if (r.Erro.rfind("Exception: ", 0) == 0) r.Erro.erase(0, 11);
        }
        return r;
    }
    // The single value of a query. `Linhas` closes each row with ";", so the last character is
    // cut: "N;" becomes "N". No row gives an empty string, and several rows would keep the
    // separators between them.
    std::string Um(const std::string& sql) {
        const std::string l = Linhas(sql);
        return l.empty() ? "" : l.substr(0, l.size() - 1);
    }
    std::string SitDe(int32_t p) { return Um("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(p)); }
    // Ties two tickets directly in the database, without going through any member. The tests below
    // use type 2 for a child, 3 for an exchange, 10 for the BP-e issued for a ticket (and the
    // first member's exchanges) and 11 for an insurance voucher.
    void Vincular(int32_t principal, int32_t vinculada, int tipo) {
        dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(principal)},
                                               {"Passagem_Id_Vinculada", V(vinculada)}, {"Tipo", V(tipo)}});
    }
    // A passenger with a CPF of this process's own.
    int32_t Cliente() {
        const int32_t pessoa = dados->Inserir("VRK.Pessoa", {{"Nome", V("Cliente versões")}, {"Tipo", V("Fisica")}});
        // Process id and person id share the digits, and sixes fill up the left. Process 4321 with
        // person 87 gives 4321 * 1000 + 87 = 4321087, padded to 66664321087. The sum has at most 8
        // digits, so LPAD never cuts it.
        const std::string cpf = Um("SELECT LPAD(" + std::to_string(::getpid() % 100000) + " * 1000 + " +
                                   std::to_string(pessoa % 1000) + ", 11, '6')");
        dados->Inserir("VRK.PessoaFisica", {{"Pessoa_Id", V(pessoa)}, {"CPF", V(cpf)}});
        // This is a subquery's text, not an id: the wallet need not exist yet and is looked up
        // when the cleanup runs. The deletes of items, cashback and situations reach their rows
        // through the wallet, so they need its row still in place.
        const std::string carteira = "(SELECT Id FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa) + ")";
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItemCashback WHERE CarteiraDigitalItem_Id IN (SELECT Id FROM "
                         "VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN " + carteira + ")");
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalItem WHERE CarteiraDigital_Id IN " + carteira);
        Limpeza.Primeiro("DELETE FROM VRK.CarteiraDigitalSituacao WHERE CarteiraDigital_Id IN " + carteira);
        Limpeza.push_back("DELETE FROM VRK.CarteiraDigital WHERE Pessoa_Id = " + std::to_string(pessoa));
        return pessoa;
    }
    // An exchange ready to confirm and a second new ticket in an open sale of its own: two
    // exchanges that compete for one old ticket.
    struct TDuasTrocas {
        // Callers unpack this struct by position as `[t, nova2, venda2]`. Nova2 and Venda2 have
        // the same type, so swapping the fields would still compile and would pass a sale where a
        // ticket is expected.
        TTroca Troca;
        int32_t Nova2 = 0, Venda2 = 0;
    };
    TDuasTrocas DuasTrocas() {
        TDuasTrocas d;
        d.Troca = Troca(Antiga(), Nova());
        d.Nova2 = Passagem(Nova());
        d.Venda2 = Venda(d.Nova2, {}, false);
        return d;
    }
    // Departure in an hour (a late exchange with MaxAntDesmarcarPassagem 180).
    TBilhete Perto() {
        // Date and time come from the database's clock, so the departure is an hour away for the
        // server's SQL whatever the clock or time zone of the machine that runs the test.
        TBilhete b = Nova();
        b.Viagem = Um("SELECT DATE_FORMAT(NOW() + INTERVAL 1 HOUR, '%Y-%m-%d')");
        b.Hora = Um("SELECT TIME_FORMAT(NOW() + INTERVAL 1 HOUR, '%H:%i:%s')");
        return b;
    }
};

// One exchange per point where the members differ: its preparation, what is observed after
// the call, and the observation each member must give (V5, V4, V3, V2).
TEST_F(SubstituicaoVersoesTest, WhatEachMemberDoesDifferently) {
    LimparSubstituicao();
    SerieVoucher();
    Parametros.Definir("FornecedorSeguroViagem", "1");
    Parametros.Definir("MaxAntDesmarcarPassagem", "180");
    // What one case leaves ready for one call. It is built anew for every member, because a
    // successful exchange uses up the old ticket and the sale.
    struct TPreparado {
        TTroca Troca;
        TVendaSubstituicaoV3 Pedido;
        TContrato Contrato;
        std::vector<int32_t> Outros;  // further tickets the observation reads
    };
    struct TCaso {
        const char* Nome;
        std::function<TPreparado()> Preparar;
        // Turns the state after the call into one string, so a single comparison covers several
        // facts. Most observations begin with r.Erro, so an unexpected failure shows its message
        // in the mismatch.
        std::function<std::string(const TPreparado&, const TResultado&)> Observar;
        std::array<std::string, 4> Esperado;
    };
    auto pedido = [&](const TTroca& t) { return Pedido(t.Antiga, t.Nova, t.Venda); };
    // For the cases where the members differ in the answer itself: "ok" or the error text.
    auto resultado = [](const TPreparado&, const TResultado& r) { return r.Erro.empty() ? std::string("ok") : r.Erro; };
    const std::string situacao = std::string(kEnvoltorio) + "Passagem a ser substituída está com situação diferente de normal!";
    const std::vector<TCaso> casos = {
        {"old ticket already refunded",
         [&] {
             TPreparado p{Troca(Antiga(), Nova())};
             // All four members refuse a refunded ticket, but in other words: `_V5` puts the
             // refund limit's message behind its automatic-ticket text, `_V4` complains about the
             // situation, and `_V3` and `_V2` give the limit's message directly.
             Executar("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + std::to_string(p.Troca.Antiga));
             p.Pedido = pedido(p.Troca);
             return p;
         },
         resultado,
         {std::string(kEnvoltorio) + "Problemas ao gerar passagem automática: " + limitedevolucao::kMsgJaDevolvida,
          situacao, std::string(kEnvoltorio) + limitedevolucao::kMsgJaDevolvida,
          std::string(kEnvoltorio) + limitedevolucao::kMsgJaDevolvida}},
        {"only link leads to an insurance voucher",
         [&] {
             TPreparado p{Troca(Antiga(), Nova())};
             const int32_t seguro = Passagem(5, "VOUCHER");
             Executar("UPDATE DaROD.MSGPA50 SET TipoBilh = '27' WHERE Id = " + std::to_string(seguro));
             // The link has the type of an exchange but leads to the voucher. `_V5` looks past it
             // and makes the exchange; the other three take it for an earlier exchange and refuse
             // with the bare `kRecusa`.
             Vincular(p.Troca.Antiga, seguro, 3);
             p.Pedido = pedido(p.Troca);
             return p;
         },
         resultado, {"ok", kRecusa, kRecusa, kRecusa}},
        {"late exchange of the same passenger to another date",
         [&] {
             // Both tickets start an hour from now; the new one is then moved to another date.
             // That makes the exchange late for the old ticket, while passenger and hour stay as
             // they were.
             TBilhete a = Perto(), n = Perto();
             a.Modelo = "ECF";
             n.Viagem = "2099-04-01";
             TPreparado p{Troca(a, n)};
             p.Pedido = pedido(p.Troca);
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             // Shows the computed type twice, as returned and as stored in the link. IFNULL sets a
             // link without a type ("0|-") apart from no link at all: a call that threw would read
             // "-1|".
             return std::to_string(r.Tipo) + "|" +
                    Um("SELECT IFNULL(TipoSubstituicao, '-') FROM VRK.PassagemVinculo WHERE Tipo = 3 AND "
                       "Passagem_Id_Principal = " + std::to_string(p.Troca.Antiga));
         },
         {"1|1", "1|1", "0|-", "0|-"}},
        {"sale paid by a payment link",
         [&] {
             TPreparado p{Troca(Antiga(), Nova())};
             // The payment is added after the sale is built. `_V5` then leaves sale and old ticket
             // untouched (0|N), `_V4` and `_V3` refund the old ticket but leave the sale open
             // (0|D), and `_V2` also confirms the sale (1|D).
             dados->Inserir("VRK.VendaPagamento",
                            {{"Venda_Id", V(p.Troca.Venda)}, {"Tipo", V("Pagamento por link")}, {"Valor", D(100)}});
             p.Pedido = pedido(p.Troca);
             return p;
         },
         [&](const TPreparado& p, const TResultado&) {
             return Um("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(p.Troca.Venda)) + "|" +
                    SitDe(p.Troca.Antiga);
         },
         {"0|N", "0|D", "0|D", "1|D"}},
        // The old BP-e has no child: it was issued for ticket P (child Q with its own BP-e,
        // an insurance voucher S of P's).
        {"old BP-e issued for a ticket with a child and insurance",
         [&] {
             TPreparado p{Troca(Nova(), Nova())};
             const int32_t emitida = Passagem(100, "ECF"), filho = Passagem(50, "ECF"), bpeFilho = Passagem(50),
                           seguro = Passagem(5, "VOUCHER");
             // These links put the old BP-e at the end of a small tree: P leads to the old BP-e,
             // to the child Q and to the voucher S, and Q leads to its own BP-e. The members
             // differ in how far they walk it from the old BP-e.
             Vincular(emitida, p.Troca.Antiga, 10);
             Vincular(emitida, filho, 2);
             Vincular(filho, bpeFilho, 10);
             Vincular(emitida, seguro, 11);
             dados->Inserir("VRK.SeguroViagemPassagem", {{"Passagem_Id", V(seguro)}});
             p.Pedido = pedido(p.Troca);
             // The order here is the order of the letters observed: P, Q, Q's BP-e, S. So "DDDC"
             // means three tickets refunded and the voucher cancelled, "DDDN" leaves the voucher,
             // "NDDN" touches only the child and its BP-e, and "NNNN" touches none.
             p.Outros = {emitida, filho, bpeFilho, seguro};
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             std::string s = r.Erro;
             for (int32_t o : p.Outros) s += SitDe(o);
             return s;
         },
         {"DDDC", "DDDN", "NNNN", "NDDN"}},
        // Every member keeps the one insurance voucher: its insurance is not registered
        // again, and the old ticket is not tied to it.
        {"new ticket that already has an insurance voucher",
         [&] {
             TPreparado p{Troca(Antiga(), Nova())};
             const int32_t seguro = Passagem(5, "VOUCHER");
             Vincular(p.Troca.Nova, seguro, 11);
             p.Pedido = pedido(p.Troca);
             // The request still carries an insurance value although the voucher exists. The
             // expected leading 1 shows that no second voucher was linked to the new ticket.
             p.Pedido.ValorSeguroViagem = platform::Currency::FromDouble(5);
             p.Outros = {seguro};
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             // In "1|0|3:-:01;" the 1 counts the new ticket's insurance links, the 0 the voucher's
             // insurance registrations, and the rest is the old ticket's one link: type 3, to a
             // ticket of TipoBilh 01.
             return r.Erro +
                    std::to_string(Contar("FROM VRK.PassagemVinculo WHERE Tipo = 11 AND Passagem_Id_Principal = " +
                                          std::to_string(p.Troca.Nova))) +
                    "|" + std::to_string(Contar("FROM VRK.SeguroViagemPassagem WHERE Passagem_Id = " +
                                                std::to_string(p.Outros[0]))) +
                    "|" + VinculosDe(p.Troca.Antiga);
         },
         {"1|0|3:-:01;", "1|0|3:-:01;", "1|0|3:-:01;", "1|0|3:-:01;"}},
        {"credit to a contract's invoice",
         [&] {
             TBilhete a = Antiga();
             a.TipoBilh = "02";
             // Copied after TipoBilh is set, so old and new ticket share type 02 and differ only
             // in the model.
             TBilhete n = a;
             n.Modelo = "BPE";
             TPreparado p{Troca(a, n)};
             p.Pedido = pedido(p.Troca);
             // The two amounts differ on purpose of the observation: 12.00 shows a credit taken
             // from ValorRestituirViaFatura (`_V5`, `_V4`), and 15.00 one taken from
             // ValorRequisitada with its sign turned (`_V3`, `_V2`).
             p.Pedido.ValorRequisitada = platform::Currency::FromDouble(-15);
             p.Pedido.ValorRestituirViaFatura = platform::Currency::FromDouble(12);
             // The one case that sends a contract; the others pass the default, empty one.
             p.Contrato.Id = 60999;
             p.Contrato.Requisicao_Id = 60998;
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             return r.Erro + Um("SELECT FORMAT(Valor, 2) FROM VRK.RequisitadaFaturaCredito WHERE MSGPA50_Id = " +
                                std::to_string(p.Troca.Antiga));
         },
         {"12.00", "12.00", "15.00", "15.00"}},
        // The old ticket's virtual boarding fee: `_V2` cancels it only where the company has a
        // turnstile at the boarding agency (none for the test's company).
        {"virtual boarding fee without a turnstile",
         [&] {
             TPreparado p{Troca(Antiga(), Nova())};
             Executar("INSERT INTO embarque_eletronico.embarque (id_bilhete, id_taxa, id_passagem, status) VALUES (1, 1, " +
                      std::to_string(p.Troca.Antiga) + ", 'Normal')");
             // The fee row is inserted with plain SQL, so its removal has to be registered by
             // hand. It is matched by ticket, which also covers the row once a member has changed
             // its status.
             Limpeza.Primeiro("DELETE FROM embarque_eletronico.embarque WHERE id_passagem = " +
                              std::to_string(p.Troca.Antiga));
             p.Pedido = pedido(p.Troca);
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             return r.Erro + std::to_string(Contar("FROM embarque_eletronico.embarque WHERE status = 'Cancelado' AND "
                                                   "id_passagem = " + std::to_string(p.Troca.Antiga)));
         },
         {"1", "1", "1", "0"}},
        // Without the passenger's CPF in the packet the sale's cashback credits nothing.
        {"cashback of the new ticket",
         [&] {
             const int32_t pessoa = Cliente();
             TBilhete n = Nova();
             n.Pessoa = pessoa;
             TPreparado p{Troca(Antiga(), n)};
             p.Pedido = pedido(p.Troca);
             // The buyer in the request and the passenger on the new ticket are the same client,
             // whose wallet rows `Cliente` has already registered for cleanup. Only `_V5` is
             // expected to write the credit for the ticket.
             p.Pedido.VendaPessoa_Id = pessoa;
             p.Pedido.Cashback.Id = 1;
             p.Pedido.Cashback.Descricao = "Cashback troca";
             p.Pedido.Cashback.Valor = platform::Currency::FromDouble(2);
             p.Pedido.Cashback.Percentagem = platform::Currency::FromDouble(2);
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             return r.Erro + std::to_string(Contar("FROM VRK.CarteiraDigitalItemCashback WHERE Passagem_Id = " +
                                                   std::to_string(p.Troca.Nova)));
         },
         {"1", "0", "0", "0"}},
        // Late within one company: the newer members send the no-show, the older ones (no
        // type computed) the cancellation.
        {"old BP-e of a late exchange within one company",
         [&] {
             TBilhete n = Nova();
             n.Viagem = "2099-05-01";
             TPreparado p{Troca(Perto(), n)};
             EmitirBPe(p.Troca.Antiga);
             p.Pedido = pedido(p.Troca);
             // Here Outros holds counts taken before the call, not ticket ids. The fiscal
             // service's counter runs on across the cases, so the observation subtracts these
             // values and sees just what this one call sent.
             p.Outros = {int32_t(servico->Contar("cancelar")), int32_t(NaoEmbarques(p.Troca.Antiga))};
             return p;
         },
         [&](const TPreparado& p, const TResultado& r) {
             return r.Erro + "cancelamento " + std::to_string(int32_t(servico->Contar("cancelar")) - p.Outros[0]) +
                    ", não embarque " + std::to_string(int32_t(NaoEmbarques(p.Troca.Antiga)) - p.Outros[1]);
         },
         {"cancelamento 0, não embarque 1", "cancelamento 0, não embarque 1", "cancelamento 1, não embarque 0",
          "cancelamento 1, não embarque 0"}},
    };
    for (const TCaso& caso : casos) {
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(std::string(caso.Nome) + " / " + kMembros[m]);
            // Preparation, call and observation must follow in this order for each member.
            // EXPECT_EQ lets the remaining combinations run after a mismatch, and the trace names
            // the case and the member.
            const TPreparado p = caso.Preparar();
            const TResultado r = Chamar(m, p.Pedido, p.Contrato);
            EXPECT_EQ(caso.Observar(p, r), caso.Esperado[m]);
        }
    }
}

// The older members keep the newer ones' safety: the link's id comes back, a late failure
// keeps nothing, and two terminals exchanging one ticket through `_V4` make one exchange.
TEST_F(SubstituicaoVersoesTest, OlderMembersLinkOnceAndKeepNothingOnFailure) {
    LimparSubstituicao();
    for (int m = 1; m < 4; ++m) {
        SCOPED_TRACE(kMembros[m]);
        const TTroca t = Troca(Antiga(), Nova());
        // Calls the member directly instead of through `Chamar`, which keeps only the error and
        // the type; the link's id is read from the request object returned in Out[0].
        const auto resposta = Pdv.Call(Classe, kMembros[m], Args(m, Pedido(t.Antiga, t.Nova, t.Venda), TContrato()));
        ASSERT_TRUE(resposta.Result.as_bool());
        EXPECT_EQ(std::to_string(resposta.Out[0].as_object().at("fields").as_object().at("PassagemVinculo_Id").as_int64()),
                  Um("SELECT Id FROM VRK.PassagemVinculo WHERE Tipo = 3 AND Passagem_Id_Principal = " +
                     std::to_string(t.Antiga)));
        // An ECF new ticket needs its fiscal voucher, which has no series here.
        TBilhete a = Antiga();
        // Both tickets come from the same description, so the new one is ECF too. This test does
        // not call `SerieVoucher`, and the voucher step fails after the exchange has begun. The
        // checks that follow want no link, the old ticket still "N" and no refund item.
        const TTroca f = Troca(a, a);
        EXPECT_EQ(Chamar(m, Pedido(f.Antiga, f.Nova, f.Venda)).Erro,
                  std::string(kEnvoltorio) + "Não foi possível gerar o voucher informatizado/ecf");
        EXPECT_EQ(VinculosDe(f.Antiga), "");
        EXPECT_EQ(SitDe(f.Antiga), "N");
        EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(f.Antiga)), 0);
    }
    // Which terminal wins is up to timing, so the race is run three times, each with new tickets
    // and a second connection of its own.
    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE("rodada " + std::to_string(rodada));
        const auto [t, nova2, venda2] = DuasTrocas();
        velumar::test::RpcClient outro;
        Conectar(outro);
        TResultado r1, r2;
        // Each thread writes only its own result and uses its own connection, and the results are
        // read after both joins, so no lock is needed.
        std::thread x([&] { r1 = Chamar(1, Pedido(t.Antiga, t.Nova, t.Venda)); });
        std::thread y([&] { r2 = Chamar(1, Pedido(t.Antiga, nova2, venda2), TContrato(), &outro); });
        x.join();
        y.join();
        // Either terminal may win, but exactly one must. The loser's message is searched rather
        // than compared, so the refusal counts with or without the wrapper before it.
        EXPECT_TRUE((r1.Erro.empty() && r2.Erro.find(kRecusa) != std::string::npos) ||
                    (r2.Erro.empty() && r1.Erro.find(kRecusa) != std::string::npos))
            << r1.Erro << " / " << r2.Erro;
        EXPECT_EQ(Contar("FROM VRK.PassagemVinculo WHERE Tipo = 3 AND Passagem_Id_Principal = " + std::to_string(t.Antiga)),
                  1);
        EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(t.Antiga)), 1);
    }
}

// ---- The first member ----------------------------------------------------------------------

class SubstituicaoPrimeiraTest : public SubstituicaoVersoesTest {
protected:
    // The parameter is the base request class, so a wider request passed in is written with the
    // base class's fields. There is no contract and no type in this call.
    json::array ArgsTroca(const TVendaSubstituicao& v) {
        return json::array{platform::rpc::TransferToJson(v), false, platform::rpc::TransferToJson(TKaDadosECF())};
    }
    // The exchange's notices: "subject|recipient" of the rows naming the new ticket.
    std::string Avisos(int32_t nova) {
        const std::string numero = Um("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(nova));
        // Notices have no ticket column here, so they are found by the number printed in the text.
        // The line break after the number matters: without it ticket 12 would also match the
        // notice of ticket 123. Reading the notices registers their deletion as well.
        Limpeza.Primeiro("DELETE FROM VRK.EnviarEmail WHERE Mensagem LIKE '%Número.....: " + numero + "\r\n%'");
        return Linhas("SELECT Assunto, Destinatario FROM VRK.EnviarEmail WHERE Mensagem LIKE '%Número.....: " + numero +
                      "\r\n%'");
    }
    std::string Mensagem(int32_t nova) {
        const std::string numero = Um("SELECT Bilhete FROM DaROD.MSGPA50 WHERE Id = " + std::to_string(nova));
        return Um("SELECT Mensagem FROM VRK.EnviarEmail WHERE Mensagem LIKE '%Número.....: " + numero + "\r\n%'");
    }
    // Call it before the exchange: the deletes go by sale id, so they can be registered before any
    // row exists and still hold when an ASSERT leaves the test early.
    void LimparTroca(int32_t venda) {
        Limpeza.Primeiro("DELETE FROM VRK.VendaSubstituicao WHERE Venda_Id = " + std::to_string(venda));
        Limpeza.Primeiro("DELETE FROM VRK.VendaRemarcacao WHERE Venda_Id = " + std::to_string(venda));
    }
};

// Same company: the old ticket "S", the exchange row (difference less the fine), the
// rebooking row, a notice only for a reimbursement. Another company: the old ticket "D"
// with its own numbered refund, no exchange row, always a notice.
TEST_F(SubstituicaoPrimeiraTest, ExchangeWithinTheCompanyOrIntoAnother) {
    LimparSubstituicao();
    struct Caso {
        const char* nome;
        bool trocaDeEmpresa, ressarcimento;
        const char* situacao;
        const char* substituicao;  // VendaSubstituicao row
        const char* aviso;
        // What the history prints after its headings. It stays empty for a reimbursement too,
        // though that notice's subject does carry a suffix.
        const char* sufixo;
    };
    for (const Caso& c : {Caso{"same company", false, false, "S", "<null>|30.00|7.00|8.00|90.00;", "", ""},
                          Caso{"same company, reimbursement", false, true, "S", "<null>|30.00|7.00|8.00|90.00;",
                               "Substituição de passagem ( Ressarcimento )|trocas@velumar.example;", ""},
                          Caso{"another company", true, false, "D", "",
                               "Substituição de passagem ( Devolução )|trocas@velumar.example;", "( Devolução )"}}) {
        SCOPED_TRACE(c.nome);
        const TTroca t = Troca(Antiga(), Nova());
        LimparTroca(t.Venda);
        TVendaSubstituicao v = Pedido(t.Antiga, t.Nova, t.Venda);
        v.TrocaDeEmpresa = c.trocaDeEmpresa;
        v.Ressarcimento = c.ressarcimento;
        v.eRemarcacao = true;
        // The amounts all differ, so a value stored in the wrong column shows up. The exchange row
        // must hold 40 - 10 = 30.00 as the difference, then 7.00, 8.00 and 90.00 unchanged.
        v.ValorRemarcacao = platform::Currency::FromDouble(10);
        v.ValorDiferenca = platform::Currency::FromDouble(40);
        v.ValorRestituirViaFatura = platform::Currency::FromDouble(7);
        v.ValorRestituirViaAgencia = platform::Currency::FromDouble(8);
        v.ValorRecebido = platform::Currency::FromDouble(90);
        const auto r = Pdv.Call(Classe, "ConfirmarSubstituicaoDePassagem", ArgsTroca(v));
        ASSERT_TRUE(r.Result.as_bool());
        // This member links the tickets with type 10, where the numbered ones use type 3. The
        // query names both ends, so the id sent back must belong to this very pair.
        const std::string vinculo = Um("SELECT Id FROM VRK.PassagemVinculo WHERE Tipo = 10 AND Passagem_Id_Principal = " +
                                       std::to_string(t.Antiga) + " AND Passagem_Id_Vinculada = " + std::to_string(t.Nova));
        EXPECT_EQ(std::to_string(r.Out[0].as_object().at("fields").as_object().at("PassagemVinculo_Id").as_int64()),
                  vinculo);
        EXPECT_EQ(SitDe(t.Antiga), c.situacao);
        EXPECT_EQ(Um("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(t.Venda)), "1");
        EXPECT_EQ(Linhas("SELECT SubstituicaoIsencao_Id, FORMAT(ValorDiferenca, 2), FORMAT(ValorRestituirViaFatura, 2), "
                         "FORMAT(ValorRestituirViaAgencia, 2), FORMAT(ValorRecebido, 2) FROM VRK.VendaSubstituicao "
                         "WHERE Venda_Id = " + std::to_string(t.Venda)),
                  c.substituicao);
        // The rebooking row is expected in all three cases, also into another company, since each
        // request sets eRemarcacao. The first column is a comparison that yields 1 when the row
        // names the new ticket.
        EXPECT_EQ(Linhas("SELECT Msgpa50_Id = " + std::to_string(t.Nova) + ", FORMAT(Valor, 2), PassReimpressa + 0 FROM "
                         "VRK.VendaRemarcacao WHERE Venda_Id = " + std::to_string(t.Venda)),
                  "1|10.00|1;");
        // The refund's number is checked only for being above zero, as its value depends on what
        // the database has handed out before.
        EXPECT_EQ(Linhas("SELECT d.DevolucaoPassagemTipo_Id, d.Confirmada + 0, d.Numero > 0, d.Situacao FROM "
                         "VRK.DevolucaoPassagem d JOIN VRK.DevolucaoPassagemItem i ON i.DevolucaoPassagem_Id = d.Id "
                         "WHERE i.MSGPA50_Id = " + std::to_string(t.Antiga)),
                  c.trocaDeEmpresa ? "8|1|1|Devolução;" : "");
        EXPECT_EQ(Avisos(t.Nova), c.aviso);
        const std::string h = Historico(t.Nova);
        EXPECT_NE(h.find(std::string("Operação.....: Substituição de passagem ") + c.sufixo + "\r\n"), std::string::npos)
            << h;
        EXPECT_NE(h.find("Seccionamento: " + agenciaCodigo + " - Agência substituições\r\n"), std::string::npos) << h;
        EXPECT_NE(h.find(std::string("Passagem substituída ") + c.sufixo + "\r\n  Empresa....: " + empresa + "\r\n"),
                  std::string::npos)
            << h;
        // An empty expected notice also means there is no message to read, so the text is checked
        // only where one was sent.
        if (*c.aviso) {
            const std::string m = Mensagem(t.Nova);
            EXPECT_NE(m.find("Passagem Original \r\n  Origem.....: 0001 - "), std::string::npos) << m;
            EXPECT_NE(m.find("  Tarifa.....: 100,00\r\n"), std::string::npos) << m;
            EXPECT_NE(m.find("Passagem Nova \r\n"), std::string::npos) << m;
        }
    }
}

// Its own type-10 links never refuse a later exchange, a type-3 link does (behind the
// wrapper); a failure keeps nothing of the call.
TEST_F(SubstituicaoPrimeiraTest, RefusalAndFailureKeepNothing) {
    LimparSubstituicao();
    const TTroca t = Troca(Antiga(), Nova());
    LimparTroca(t.Venda);
    ASSERT_TRUE(Pdv.Call(Classe, "ConfirmarSubstituicaoDePassagem", ArgsTroca(Pedido(t.Antiga, t.Nova, t.Venda)))
                    .Result.as_bool());
    // The same ticket again through `_V4`: nothing refuses it but its situation.
    const TTroca d = Troca(Antiga(), Nova());
    // Moves the finished exchange's link onto an old ticket that is still "N". `_V4` accepts it,
    // so a type-10 link alone does not refuse; the test below covers tickets whose situation the
    // first member has already changed.
    Executar("UPDATE VRK.PassagemVinculo SET Passagem_Id_Principal = " + std::to_string(d.Antiga) +
             " WHERE Tipo = 10 AND Passagem_Id_Vinculada = " + std::to_string(t.Nova));
    EXPECT_EQ(Chamar(1, Pedido(d.Antiga, d.Nova, d.Venda)).Erro, "");

    const TTroca s = Troca(Antiga(), Nova());
    LimparTroca(s.Venda);
    const int32_t outra = Passagem(Nova());
    Vincular(s.Antiga, outra, 3);
    EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagem", ArgsTroca(Pedido(s.Antiga, s.Nova, s.Venda))),
              std::string(kEnvoltorio) + kRecusa);
    // The refusal must come without a type-10 link left behind beside the type-3 one made by hand.
    EXPECT_EQ(Contar("FROM VRK.PassagemVinculo WHERE Tipo = 10 AND Passagem_Id_Principal = " + std::to_string(s.Antiga)),
              0);

    // An old ticket that does not exist: the link made before the look-up goes too.
    const TTroca f = Troca(Antiga(), Nova());
    LimparTroca(f.Venda);
    // The offset gives an id no ticket is expected to have, and it fits int32_t as long as the
    // real id is below about 1.147 billion. The new ticket and its sale are real, so leftovers
    // would show on them.
    TVendaSubstituicao v = Pedido(f.Antiga + 1000000000, f.Nova, f.Venda);
    v.TrocaDeEmpresa = true;
    EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagem", ArgsTroca(v)),
              std::string(kEnvoltorio) + "Passagem a ser substituída não encontrada no sistema!");
    // Searches from the new ticket's side, because the old id in the request is made up. With the
    // open sale and the empty history below, it shows that the whole call was undone.
    EXPECT_EQ(Contar("FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = " + std::to_string(f.Nova)), 0);
    EXPECT_EQ(Um("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(f.Venda)), "0");
    EXPECT_EQ(Historico(f.Nova), "");

    // Another user's request is refused before anything is written.
    TVendaSubstituicao outroUsuario = Pedido(f.Antiga, f.Nova, f.Venda);
    outroUsuario.SessaoUsuario_Id = 3001;
    EXPECT_NE(Erro("ConfirmarSubstituicaoDePassagem", ArgsTroca(outroUsuario)), "");
    EXPECT_EQ(SitDe(f.Antiga), "N");
}

// A ticket the first member exchanged is given away: no member exchanges it again, and two
// terminals exchanging it at once leave one link, one confirmed sale and, into another
// company, one refund.
TEST_F(SubstituicaoPrimeiraTest, OneOldTicketIsExchangedOnce) {
    LimparSubstituicao();
    const std::string trocada =
        "Passagem a ser substituída já foi trocada por outra passagem e não pode ser substituída novamente!";
    for (const bool trocaDeEmpresa : {false, true}) {
        SCOPED_TRACE(trocaDeEmpresa ? "another company" : "same company");
        const auto [t, nova2, venda2] = DuasTrocas();
        LimparTroca(t.Venda);
        LimparTroca(venda2);
        TVendaSubstituicao v = Pedido(t.Antiga, t.Nova, t.Venda);
        v.TrocaDeEmpresa = trocaDeEmpresa;
        ASSERT_TRUE(Pdv.Call(Classe, "ConfirmarSubstituicaoDePassagem", ArgsTroca(v)).Result.as_bool());
        // "S" or "D" depending on the company. It is kept to prove below that the refused attempts
        // did not change it.
        const std::string situacao = SitDe(t.Antiga);

        TVendaSubstituicao outra = Pedido(t.Antiga, nova2, venda2);
        outra.TrocaDeEmpresa = trocaDeEmpresa;
        EXPECT_EQ(Erro("ConfirmarSubstituicaoDePassagem", ArgsTroca(outra)), std::string(kEnvoltorio) + trocada);
        // The numbered members give this refusal bare, the first member gives it behind the
        // wrapper. All five attempts can share the second ticket and sale because a refusal leaves
        // both unused.
        for (int m = 0; m < 4; ++m) EXPECT_EQ(Chamar(m, Pedido(t.Antiga, nova2, venda2)).Erro, trocada) << kMembros[m];

        // Still the one link, type 10, ending in the TipoBilh of the first exchange's new ticket;
        // none of the refused attempts added another.
        EXPECT_EQ(VinculosDe(t.Antiga), "10:-:" + Um("SELECT TipoBilh FROM DaROD.MSGPA50 WHERE Id = " +
                                                      std::to_string(t.Nova)) + ";");
        EXPECT_EQ(SitDe(t.Antiga), situacao);
        EXPECT_EQ(Um("SELECT Confirmada + 0 FROM VRK.Venda WHERE Id = " + std::to_string(venda2)), "0");
        EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(t.Antiga)),
                  trocaDeEmpresa ? 1 : 0);
    }

    for (int rodada = 0; rodada < 3; ++rodada) {
        SCOPED_TRACE("rodada " + std::to_string(rodada));
        const auto [t, nova2, venda2] = DuasTrocas();
        velumar::test::RpcClient outro;
        Conectar(outro);
        // The "-" is neither success nor the refusal, so a thread that never stored its result
        // makes the expectation fail instead of passing as an empty, successful error.
        std::string e1 = "-", e2 = "-";
        auto trocar = [&](velumar::test::RpcClient& c, int32_t nova, int32_t venda, std::string& erro) {
            TVendaSubstituicao p = Pedido(t.Antiga, nova, venda);
            // Exchanges into another company, because that path also writes a refund, and a
            // doubled refund can then be counted.
            p.TrocaDeEmpresa = true;
            erro = Erro(c, "ConfirmarSubstituicaoDePassagem", ArgsTroca(p));
        };
        std::thread x([&] { trocar(Pdv, t.Nova, t.Venda, e1); });
        std::thread y([&] { trocar(outro, nova2, venda2, e2); });
        x.join();
        y.join();
        EXPECT_TRUE((e1.empty() && e2 == std::string(kEnvoltorio) + trocada) ||
                    (e2.empty() && e1 == std::string(kEnvoltorio) + trocada))
            << e1 << " / " << e2;
        // No filter on the type: one link of any kind is allowed for the old ticket, whichever
        // terminal won.
        EXPECT_EQ(Contar("FROM VRK.PassagemVinculo WHERE Passagem_Id_Principal = " + std::to_string(t.Antiga)), 1);
        EXPECT_EQ(Contar("FROM VRK.DevolucaoPassagemItem WHERE MSGPA50_Id = " + std::to_string(t.Antiga)), 1);
        // Counts over both sales, since the winner is not known beforehand: the loser's sale must
        // stay unconfirmed.
        EXPECT_EQ(Contar("FROM VRK.Venda WHERE Confirmada = 1 AND Id IN (" + std::to_string(t.Venda) + "," +
                         std::to_string(venda2) + ")"),
                  1);
    }
}

// The old BP-e is cancelled after the commit only when the request says it is one and no
// event settled it; a refused cancellation leaves the exchange made and the call true.
TEST_F(SubstituicaoPrimeiraTest, OldBPeIsCancelledAfterTheCommit) {
    LimparSubstituicao();
    struct Caso {
        const char* nome;
        bool principalBPe;
        // Pasted into the UPDATE as SQL text, so "NULL" sets a real null. Both null and 0 count as
        // no event and lead to a cancellation; the recorded event 110111 does not.
        const char* tipoEvento;  // of the old ticket's BP-e item
        bool recusar;
        size_t cancelamentos;
    };
    for (const Caso& c : {Caso{"BP-e without event", true, "NULL", false, 1}, Caso{"event 0", true, "0", false, 1},
                          Caso{"already settled", true, "110111", false, 0}, Caso{"not a BP-e", false, "NULL", false, 0},
                          Caso{"cancellation refused", true, "NULL", true, 1}}) {
        SCOPED_TRACE(c.nome);
        const TTroca t = Troca(Nova(), Nova());
        LimparTroca(t.Venda);
        EmitirBPe(t.Antiga);
        Executar(std::string("UPDATE VRK.VendaItemBPe SET TipoEvento = ") + c.tipoEvento +
                 " WHERE MSGPA50_Id = " + std::to_string(t.Antiga));
        // Set in each round, for success too, so that the service's answer does not depend on the
        // case before. The refusal is a server error from the fiscal service.
        servico->Cenario("cancelar", c.recusar ? velumar::test::CenarioBPe::Erro500 : velumar::test::CenarioBPe::Autorizado);
        TVendaSubstituicao v = Pedido(t.Antiga, t.Nova, t.Venda);
        v.PassagemVinculo_PrincipalBPe = c.principalBPe;
        // The service's counter is cumulative, so the difference is compared. It counts requests
        // received, whatever the answer: the refused cancellation still counts as 1.
        const size_t antes = servico->Contar("cancelar");
        EXPECT_TRUE(Pdv.Call(Classe, "ConfirmarSubstituicaoDePassagem", ArgsTroca(v)).Result.as_bool());
        EXPECT_EQ(servico->Contar("cancelar") - antes, c.cancelamentos);
        EXPECT_EQ(SitDe(t.Antiga), "S");
    }
}

}  // namespace substituicao_teste
}  // namespace vendastest
