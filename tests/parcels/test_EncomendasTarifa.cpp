// The parcel tariff over TCP: the rule through both modules' CalcularTarifa and the
// classic loader (promotion either way, inactive ones ignored, a distance on a band's
// limit priced by the next band, none beyond the last, the standing discount at four
// decimals), the quote, the kilometres of an itinerary, and the authorised discount:
// each refusal writing nothing, halves to even, used once even by two terminals at once.
#include <algorithm>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "EncomendasTeste.h"

namespace encomendatest {
namespace {

using platform::Currency;

std::string T(int32_t v) { return std::to_string(v); }

// Builds the legs in memory, as the JSON argument of VerificarCortesia, and stores nothing;
// NovaPerna is what writes a leg to the database. The order given is kept, which matters because
// the check takes the start of the route from the first leg and its end from the last.
json::array Pernas(const std::vector<std::pair<const char*, const char*>>& trechos) {
    json::array a;
    for (auto [i, f] : trechos) {
        TExpedicao x;
        x.Seccionamento_Inicial->Codigo = i;
        x.Seccionamento_Final->Codigo = f;
        // This table and the one of names below must cover the same stops. A code missing from
        // them still goes out in Codigo, but with Id and Descricao left as the new object has
        // them.
        const std::pair<const char*, int32_t> ids[] = {{"E701", kE701}, {"E702", kE702}, {"E703", kE703},
                                                       {"E704", kE704}, {"E705", kE705}};
        // The names count because the refusals for a different start or end quote them, as in
        // "E701 - Origem E".
        const std::pair<const char*, const char*> nomes[] = {{"E701", "Origem E"}, {"E702", "Meio E"},
                                                             {"E703", "Destino E"}, {"E704", "Longe E"},
                                                             {"E705", "Promo E"}};
        for (auto [c, id] : ids) {
            // Wrapping the code in std::string makes this compare the characters; two const char*
            // would compare addresses.
            if (std::string(c) == i) x.Seccionamento_Inicial->Id = id;
            if (std::string(c) == f) x.Seccionamento_Final->Id = id;
        }
        for (auto [c, n] : nomes) {
            if (std::string(c) == i) x.Seccionamento_Inicial->Descricao = n;
            if (std::string(c) == f) x.Seccionamento_Final->Descricao = n;
        }
        a.push_back(platform::rpc::TransferToJson(x));
    }
    return a;
}

TEST_F(EncomendasTest, TariffRuleThroughBothModulesAndTheLoader) {
    struct Caso {
        const char* nome;
        int32_t remetente;
        std::vector<std::pair<const char*, const char*>> pernas;
        double tarifa;
    };
    // Worked values: legs of 60 and 50 km add up to 110, past the limit of 100, so the band of 200
    // gives 40.00. A single leg of 60 km costs 25.55, and 10 % off leaves 22.995, which two
    // decimals could not hold. The promotional 12.34 stays whole even for the sender with the
    // discount. In the route through E702 neither leg alone joins E701 to E705; its outer ends do.
    const std::vector<Caso> casos = {
        {"two legs, 60 + 50 km, band of 200", kRemetente, {{"E701", "E702"}, {"E702", "E703"}}, 40.0},
        {"10 % standing discount at four decimals", kRemetenteDesconto, {{"E701", "E702"}}, 22.995},
        {"exactly 100 km: the band of 200", kRemetente, {{"E701", "E703"}}, 40.0},
        {"beyond the largest band", kRemetente, {{"E701", "E704"}}, 0.0},
        {"promotion stored the other way, no discount", kRemetenteDesconto, {{"E701", "E705"}}, 12.34},
        {"inactive promotion ignored", kRemetente, {{"E701", "E702"}}, 25.55},
        {"route ends in leg order", kRemetente, {{"E701", "E702"}, {"E702", "E705"}}, 12.34},
        {"no legs: the first band", kRemetente, {}, 25.55},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        TEncomenda e = NovaEncomenda(c.remetente);
        // No case expects 999, so a module that echoed the amount sent, instead of calculating it,
        // could not pass.
        e.ValorTarifa = Currency(999);
        const int32_t id = Registrar(e);
        // The legs come after the parcel because each one needs its id.
        for (auto [i, f] : c.pernas) NovaPerna(id, i, f);
        EXPECT_DOUBLE_EQ(Tarifa("TSMEncomendas", id), c.tarifa);
        EXPECT_DOUBLE_EQ(Tarifa("TSMEncomendaOO", id), c.tarifa);
        EXPECT_EQ(Carregar(id).ValorTarifa, Currency::FromDouble(c.tarifa));
        // The entity module gives the stored tariff back unchanged.
        EXPECT_EQ(CarregarOO(id).ValorTarifa, Currency(999));
    }
}

TEST_F(EncomendasTest, QuoteNeverAppliesTheCustomerDiscountAndAlwaysSaysWhetherPromotional) {
    struct Caso {
        int32_t origem, destino, km;
        const char* promocional;
        double valor;
    };
    // The promotion is stored for one direction and found in both. With 500 km it still gives
    // 12.34, although 250 km is already beyond the last band and gives 0, so the promotion takes
    // precedence over the distance. The 100 km row falls on the limit and takes the next band's
    // 40.00.
    for (const Caso& c : {Caso{kE705, kE701, 0, "SIM", 12.34}, Caso{kE701, kE705, 500, "SIM", 12.34},
                          Caso{kE701, kE702, 60, "NÃO", 25.55}, Caso{kE701, kE703, 100, "NÃO", 40.0},
                          Caso{kE701, kE704, 250, "NÃO", 0.0}}) {
        SCOPED_TRACE(std::to_string(c.origem) + "->" + std::to_string(c.destino));
        // The call carries two stops and a distance but no customer, so there is no standing
        // discount to take off. The price is the result and the promotional flag comes back as the
        // first output value.
        auto r = Pdv.Call(Classe, "ConsultarTarifa", {c.origem, c.destino, c.km});
        EXPECT_DOUBLE_EQ(r.Result.to_number<double>(), c.valor);
        EXPECT_EQ(r.Out.at(0).as_string(), c.promocional);
    }
}

TEST_F(EncomendasTest, KilometresOfAnItineraryPerParcelGroup) {
    // The answer is the first parcel group's, so the parcel rides a trip no other test
    // uses (deleting the shared trip's other legs took them from under running tests).
    const int32_t id = Registrar(NovaEncomenda(kRemetente));
    NovaPerna(id, "E706", "E707", kViagemKm);
    NovaPerna(id, "E707", "E706", kViagemKm);
    EXPECT_DOUBLE_EQ(Chamar("ConsultarKmTrecho", {70107, 70106}).to_number<double>(), 120.0);
    // A pair of stops without such an itinerary answers 0, not an error.
    EXPECT_DOUBLE_EQ(Chamar("ConsultarKmTrecho", {kE703, kE704}).to_number<double>(), 0.0);
}

TEST_F(EncomendasTest, AuthorisedDiscountRefusalsChangeNothing) {
    // One valid code serves several cases below. That works because a refusal must leave it
    // unused: if a case consumed it, the later ones would fail with "já utilizado" and not with
    // their own message.
    const int32_t codigo = NovoDescontoAutorizado();
    const int32_t naoConfirmado = NovoDescontoAutorizado(false);
    const std::string c = T(codigo);
    struct Caso {
        const char* nome;
        std::string codigo;
        int32_t remetente;
        std::vector<std::pair<const char*, const char*>> pernas;
        std::string erro;
    };
    // The code travels as text, so "abc" after a valid number must make it unknown, not be cut off
    // to the number. Each row for a wrong route passes the earlier checks: "other end" starts
    // correctly at E701, and its end is E705, from the second leg. Without legs the start is what
    // fails, and its label is left empty after the colon.
    const std::vector<Caso> casos = {
        {"unknown code", "987654321", kRemetenteCortesia, {{"E701", "E703"}},
         "Desconto autorizado 987654321 não cadastrado ou indisponível."},
        {"code with letters", c + "abc", kRemetenteCortesia, {{"E701", "E703"}},
         "Desconto autorizado " + c + "abc não cadastrado ou indisponível."},
        {"not confirmed", T(naoConfirmado), kRemetenteCortesia, {{"E701", "E703"}},
         "Desconto autorizado " + T(naoConfirmado) + " não cadastrado ou indisponível."},
        {"other client", c, kRemetente, {{"E701", "E703"}}, "Desconto autorizado para outro cliente!"},
        {"other start", c, kRemetenteCortesia, {{"E702", "E703"}},
         "Desconto autorizado com itinerário inicial diferente\r\rDesconto Autorizado inicial: E701 - Origem E\r"
         "         Itinerário Inicial: E702 - Meio E"},
        {"other end", c, kRemetenteCortesia, {{"E701", "E702"}, {"E702", "E705"}},
         "Desconto autorizado com itinerário final diferente\r\rDesconto autorizado final: E703 - Destino E\r"
         "         Itinerário final: E705 - Promo E"},
        {"no legs", c, kRemetenteCortesia, {},
         "Desconto autorizado com itinerário inicial diferente\r\rDesconto Autorizado inicial: E701 - Origem E\r"
         "         Itinerário Inicial: "},
    };
    for (const Caso& k : casos) {
        SCOPED_TRACE(k.nome);
        TEncomenda e = NovaEncomenda(k.remetente);
        // The id has to go into the object before the call, since a parcel sent without one is
        // taken as new and inserted.
        e.Id = Registrar(e);
        EXPECT_EQ(Erro("VerificarCortesia", {k.codigo, platform::rpc::TransferToJson(e), Pernas(k.pernas)}), k.erro);
        // The row must still hold the 40 it was registered with and no discount; IFNULL turns the
        // missing discount into 0 so that it can be compared as text.
        EXPECT_EQ(Linha("SELECT CONCAT(ValorTarifa), IFNULL(EncomendaDescontoAutorizado_Id, 0) FROM VRK.Encomenda WHERE Id = " +
                        T(e.Id)),
                  "40|0");
    }
}

TEST_F(EncomendasTest, AuthorisedDiscountServesOneParcelOnce) {
    // 10 % of 1.2345 is 0.12345: halves to even keep 0.1234.
    const int32_t codigo = NovoDescontoAutorizado(true, 10);
    TEncomenda e = NovaEncomenda(kRemetenteCortesia);
    // This amount puts the discount exactly on a half at the fourth decimal: 1.2345 - 0.1234 =
    // 1.1111, while rounding the half up would take 0.1235 and leave 1.1110. It also shows that
    // the percentage is taken from the parcel's own amount, not from the 40.00 of the route
    // passed.
    e.ValorTarifa = Currency::FromDouble(1.2345);
    e.Id = Registrar(e);
    EXPECT_EQ(Erro("VerificarCortesia", {T(codigo), platform::rpc::TransferToJson(e), Pernas({{"E701", "E703"}})}), "");
    EXPECT_EQ(Linha("SELECT CONCAT(ValorTarifa), EncomendaDescontoAutorizado_Id FROM VRK.Encomenda WHERE Id = " + T(e.Id)),
              "1.1111|" + T(codigo));
    // The same parcel again, and a new parcel (inserted by the call) with the same code.
    EXPECT_EQ(Erro("VerificarCortesia", {T(codigo), platform::rpc::TransferToJson(e), Pernas({{"E701", "E703"}})}),
              "Desconto autorizado já utilizado.");
    TEncomenda nova = NovaEncomenda(kRemetenteCortesia);
    EXPECT_EQ(Erro("VerificarCortesia", {T(codigo), platform::rpc::TransferToJson(nova), Pernas({{"E701", "E703"}})}),
              "Desconto autorizado já utilizado.");
    // Counting by code covers both refused calls: the first parcel keeps it, and the new one,
    // which has no id to search for, did not get it.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Encomenda WHERE EncomendaDescontoAutorizado_Id = " + T(codigo)), "1");

    // The entity module: the route from its legs, newest first; saved with the discount.
    const int32_t outro = NovoDescontoAutorizado();
    const int32_t id = Registrar(NovaEncomenda(kRemetenteCortesia));
    // This module's check receives no list of legs, so the leg must be stored before CarregarOO
    // reads the parcel.
    NovaPerna(id, "E701", "E703");
    TCLEncomenda o = CarregarOO(id);
    o.UsuarioHistorico = kUsuario;
    auto r = Pdv.Call("TSMEncomendaOO", "VerificarCortesia", {T(outro), platform::rpc::TransferToJson(o)});
    (void)r;
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'Encomenda' AND Chave = " + T(id));
    EXPECT_EQ(Linha("SELECT CONCAT(ValorTarifa), EncomendaDescontoAutorizado_Id FROM VRK.Encomenda WHERE Id = " + T(id)),
              "34|" + T(outro));
    // The object still holds what was loaded before the discount, so the refusal has to come from
    // what the database says about the code.
    EXPECT_EQ(ErroEm("TSMEncomendaOO", "VerificarCortesia", {T(outro), platform::rpc::TransferToJson(o)}),
              "Desconto autorizado já utilizado.");
}

// Once a parcel has its legs, a save carries the tariff of its route (less the sender's
// standing discount and its own authorised discount), and an authorised discount comes
// only through the discount check: what differs is refused through every writer of the
// row, with the row as it was.
TEST_F(EncomendasTest, ParcelAmountIsTheServersTariff) {
    // A parcel registered before its legs, then given them, as the client does.
    auto comPernas = [&](int32_t remetente, std::vector<std::pair<const char*, const char*>> pernas) {
        // The returned object keeps the amount from NovaEncomenda, which is 40. That already is
        // the tariff from E701 to E703, so such a parcel can be saved as it stands; any other
        // route needs its amount set first.
        TEncomenda e = NovaEncomenda(remetente);
        e.Id = Registrar(e);
        for (auto [i, f] : pernas) NovaPerna(e.Id, i, f);
        return e;
    };
    auto salvar = [&](const char* metodo, const TEncomenda& e) {
        return Erro(metodo, {platform::rpc::TransferToJson(e)});
    };
    auto gravado = [&](int32_t id) {
        // Obs is read along with the amount because a save may leave tariff and discount as they
        // were; the note then tells whether the row was written.
        return Linha("SELECT CONCAT(ValorTarifa), IFNULL(EncomendaDescontoAutorizado_Id, 0), IFNULL(Obs, '') FROM "
                     "VRK.Encomenda WHERE Id = " + T(id));
    };

    // At its tariff: the band of 100 km, the standing discount at four decimals.
    TEncomenda cheia = comPernas(kRemetente, {{"E701", "E703"}});
    cheia.Obs = "na tarifa";
    EXPECT_EQ(salvar("InserirEncomenda", cheia), "");
    EXPECT_EQ(gravado(cheia.Id), "40|0|na tarifa");
    TEncomenda cliente = comPernas(kRemetenteDesconto, {{"E701", "E702"}});
    cliente.ValorTarifa = Currency::FromDouble(22.995);
    cliente.Obs = "desconto do cliente";
    EXPECT_EQ(salvar("InserirAtualizarEncomenda", cliente), "");
    EXPECT_EQ(gravado(cliente.Id), "22.995|0|desconto do cliente");

    // With its authorised discount: saved by the check at 34.00, loaded at that price and
    // saved again as loaded.
    const int32_t codigo = NovoDescontoAutorizado();
    TEncomenda descontada = comPernas(kRemetenteCortesia, {{"E701", "E703"}});
    EXPECT_EQ(Erro("VerificarCortesia", {T(codigo), platform::rpc::TransferToJson(descontada), Pernas({{"E701", "E703"}})}),
              "");
    // The object sent to the check still has the old price and no discount, so the parcel is
    // loaded again. Saving it at 34 must pass without the discount being taken a second time.
    TEncomenda carregada = Carregar(descontada.Id);
    EXPECT_EQ(carregada.ValorTarifa, Currency(34));
    carregada.Obs = "com desconto";
    EXPECT_EQ(salvar("InserirEncomenda", carregada), "");
    EXPECT_EQ(gravado(descontada.Id), "34|" + T(codigo) + "|com desconto");

    const int32_t livre = NovoDescontoAutorizado();
    // Start shared by the amount refusals. The figures after it use a decimal comma and at least
    // two decimals: 34,00 but 22,995.
    const std::string diferente = "Valor da tarifa da encomenda (";
    struct Caso {
        const char* nome;
        const char* metodo;
        TEncomenda encomenda;
        std::string erro;
    };
    std::vector<Caso> casos;
    // The parcel is taken by value, so each change touches a copy, and the same base parcel can
    // serve several cases.
    auto caso = [&](const char* nome, const char* metodo, TEncomenda e, auto&& mudar, const std::string& erro) {
        mudar(e);
        casos.push_back({nome, metodo, e, erro});
    };
    caso("0.01 under its authorised discount", "InserirEncomenda", carregada,
         [](TEncomenda& e) { e.ValorTarifa = Currency::FromDouble(0.01); },
         diferente + "0,01) difere do calculado pelo servidor (34,00).");
    caso("full price under its authorised discount", "InserirAtualizarEncomenda", carregada,
         [](TEncomenda& e) { e.ValorTarifa = Currency(40); },
         diferente + "40,00) difere do calculado pelo servidor (34,00).");
    // The amount stays at the correct 34, so the removed discount is the one thing wrong, and the
    // message is about the discount, not the amount.
    caso("its discount dropped", "InserirEncomenda", carregada, [](TEncomenda& e) { e.DescontoAutorizado_Id = 0; },
         "O desconto autorizado só pode ser aplicado pela verificação do código do desconto.");
    caso("below the route's tariff", "InserirEncomenda", cheia,
         [](TEncomenda& e) { e.ValorTarifa = Currency::FromDouble(0.01); },
         diferente + "0,01) difere do calculado pelo servidor (40,00).");
    caso("standing discount not given", "InserirAtualizarEncomenda", cliente,
         [](TEncomenda& e) { e.ValorTarifa = Currency::FromDouble(25.55); },
         diferente + "25,55) difere do calculado pelo servidor (22,995).");
    caso("an unchecked discount named on a saved parcel", "InserirEncomenda", cheia,
         [&](TEncomenda& e) {
             // 34 is what a discount like this one makes of the route's 40, so the price agrees
             // with the discount named and the refusal rests on how it got there.
             e.DescontoAutorizado_Id = livre;
             e.ValorTarifa = Currency(34);
         },
         "O desconto autorizado só pode ser aplicado pela verificação do código do desconto.");
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const std::string antes = gravado(c.encomenda.Id);
        TEncomenda e = c.encomenda;
        // A note that no accepted save uses: if a refused save wrote even this field, the
        // comparison with the earlier row would fail.
        e.Obs = "recusada";
        EXPECT_EQ(salvar(c.metodo, e), c.erro);
        EXPECT_EQ(gravado(c.encomenda.Id), antes);
    }

    // A new parcel naming an unchecked discount: refused, no row.
    TEncomenda nova = NovaEncomenda(kRemetenteCortesia);
    nova.DescontoAutorizado_Id = livre;
    nova.ValorTarifa = Currency::FromDouble(0.01);
    EXPECT_EQ(salvar("InserirEncomenda", nova),
              "O desconto autorizado só pode ser aplicado pela verificação do código do desconto.");
    // The refused parcel has no id to look up, so the search is by discount. It also covers the
    // refused case above that named the same one.
    EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Encomenda WHERE EncomendaDescontoAutorizado_Id = " + T(livre)), "0");

    // The entity module's save is held to the same tariff.
    TCLEncomenda o = CarregarOO(cheia.Id);
    o.UsuarioHistorico = kUsuario;
    o.ValorTarifa = Currency::FromDouble(0.01);
    EXPECT_EQ(ErroEm("TSMEncomendaOO", "Execute", {platform::rpc::TransferToJson(o)}),
              diferente + "0,01) difere do calculado pelo servidor (40,00).");
    // The same object passes once its amount is right, which shows that the amount alone caused
    // the refusal.
    o.ValorTarifa = Currency(40);
    o.Obs = "entidade na tarifa";
    EXPECT_EQ(ErroEm("TSMEncomendaOO", "Execute", {platform::rpc::TransferToJson(o)}), "");
    Limpeza.push_back("DELETE FROM Historico.Historico WHERE Entidade = 'Encomenda' AND Chave = " + T(cheia.Id));
    EXPECT_EQ(gravado(cheia.Id), "40|0|entidade na tarifa");
}

TEST_F(EncomendasTest, TwoTerminalsWithOneCodeAtOnceServeItOnce) {
    velumar::test::RpcClient outro;
    Conectar(outro);
    // A single round might not make the calls overlap, so the race is repeated, each time with a
    // fresh code and fresh parcels because a used code would refuse both.
    for (int rodada = 0; rodada < 5; ++rodada) {
        SCOPED_TRACE(rodada);
        const int32_t codigo = NovoDescontoAutorizado();
        TEncomenda a = NovaEncomenda(kRemetenteCortesia), b = NovaEncomenda(kRemetenteCortesia);
        // Both parcels are registered before the threads start, leaving the discount check as the
        // one call that competes.
        a.Id = Registrar(a);
        b.Id = Registrar(b);
        std::string erros[2];
        // A latch cannot be reset, so each round makes its own. Its count must equal the number of
        // threads, or they would wait forever.
        std::latch largada(2);
        auto chamar = [&](velumar::test::RpcClient& cliente, const TEncomenda& e, std::string& erro) {
            // The arguments are built before the wait, so that nothing but the call itself follows
            // the release and the two requests go out close together.
            json::array args{T(codigo), platform::rpc::TransferToJson(e), Pernas({{"E701", "E703"}})};
            largada.arrive_and_wait();
            erro = ErroEm("TSMEncomendas", "VerificarCortesia", std::move(args), {&cliente});
        };
        // std::thread copies its arguments unless they are wrapped in std::ref or std::cref. The
        // references stay valid because both threads are joined within the round, and each writes
        // its own element of erros, so no lock is needed.
        std::thread t1(chamar, std::ref(Pdv), std::cref(a), std::ref(erros[0]));
        std::thread t2(chamar, std::ref(outro), std::cref(b), std::ref(erros[1]));
        t1.join();
        t2.join();
        std::vector<std::string> vistos{erros[0], erros[1]};
        // Either terminal may win. Sorting puts the empty text of the winner first, whichever it
        // was.
        std::sort(vistos.begin(), vistos.end());
        EXPECT_EQ(vistos, (std::vector<std::string>{"", "Desconto autorizado já utilizado."}));
        EXPECT_EQ(Valor("SELECT COUNT(*) FROM VRK.Encomenda WHERE EncomendaDescontoAutorizado_Id = " + T(codigo)), "1");
    }
    outro.Close();
}

}  // namespace
}  // namespace encomendatest
