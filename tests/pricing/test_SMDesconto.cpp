// The discount module: authorised discounts of a ticket form (the checks in their order,
// the amount rounded half away from zero by the checking methods only) and the coupon
// checks of the four verification members, in process on a connection whose clock the
// test sets, and the published methods over TCP.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DescontoTeste.h"
#include "EventoTeste.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uSMDesconto.h"
#include "support/TestDb.h"

namespace {

using platform::Currency;
using platform::EncodeDate;
using platform::EncodeTime;

// Checks discounts granted on a ticket form and discount coupons by calling the server module in
// process, then a few of the same methods through remote calls. The base fixture hands its
// connection to the module; the coupon fixture adds helpers that write a coupon, record uses and
// set the session clock on that same connection, so the module sees what they did. A coupon test
// writes its rows, sets the clock and then runs a check, which answers an error text or leaves its
// out values in the fixture.
class SMDescontoTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = velumar::test::OpenTestDb();
        descontotest::GarantirMundo(*db);
        modulo = platform::rpc::ServerModule::Create<TSMDesconto>();
        modulo->SetConexao(db.get());
    }
    // Declared before the module, so it is destroyed after it: members go in reverse order, and
    // the module was given this connection as a raw pointer.
    std::unique_ptr<platform::Connection> db;
    // A unique_ptr whose deleter is a function pointer has no default constructor, hence the two
    // nulls; the deleter isn't called while the pointer is null. Assigning the result of Create
    // brings in the real deleter along with the module.
    std::unique_ptr<TSMDesconto, void (*)(platform::rpc::ServerModule*)> modulo{nullptr, nullptr};
};

// ---- Authorised discounts ----

TEST_F(SMDescontoTest, AuthorisationChecksRunInOrderAndRoundTheAmount) {
    struct Caso {
        const char* nome;
        std::string bilhete, agencia, linha, origem, destino, embarque, desembarque;
        int dia, hora, minuto;
        std::string erro;
        double valor;
    };
    // Form 1 shows the rounding: it loads as 10.125 and 10.13 comes out. Form 2 is tied to line
    // D10 on 15/06/2030 at 08:30, so 08:31 is already refused. An empty error with amount 0 means
    // no discount rather than a refusal, which is why the cancelled form 3 passes even with places
    // called X.
    const std::vector<Caso> casos = {
        {"no trip: any line and time", "1", "D005", "XX", "D001", "D002", "D003", "D004", 1, 23, 0, "", 10.13},
        {"agency", "1", "D006", "D10", "D001", "D002", "D003", "D004", 15, 8, 30,
         "Passagem com desconto autorizado para a agência D005.", 0},
        {"origin", "1", "D005", "D10", "D002", "D002", "D003", "D004", 15, 8, 30,
         "Passagem com desconto autorizado para origem em D001.", 0},
        {"destination", "1", "D005", "D10", "D001", "D001", "D003", "D004", 15, 8, 30,
         "Passagem com desconto autorizado para destino em D002.", 0},
        {"boarding", "1", "D005", "D10", "D001", "D002", "D004", "D004", 15, 8, 30,
         "Passagem com desconto autorizado para embarque em D003.", 0},
        {"alighting", "1", "D005", "D10", "D001", "D002", "D003", "D003", 15, 8, 30,
         "Passagem com desconto autorizado para desembarque em D004.", 0},
        {"trip matches", "2", "D005", "D10", "D001", "D002", "D003", "D004", 15, 8, 30, "", 20},
        {"trip line", "2", "D005", "D11", "D001", "D002", "D003", "D004", 15, 8, 30,
         "Passagem com desconto autorizado para a linha D10.", 0},
        {"trip day", "2", "D005", "D10", "D001", "D002", "D003", "D004", 16, 8, 30,
         "Passagem com desconto autorizado para saída em 15/06/2030.", 0},
        {"trip time", "2", "D005", "D10", "D001", "D002", "D003", "D004", 15, 8, 31,
         "Passagem com desconto autorizado para saída às 08:30.", 0},
        // The agency is checked before the trip.
        {"agency before trip", "2", "D006", "D11", "D001", "D002", "D003", "D004", 16, 8, 30,
         "Passagem com desconto autorizado para a agência D005.", 0},
        {"cancelled: none", "3", "D006", "D11", "X", "X", "X", "X", 16, 8, 30, "", 0},
        {"unconfirmed", "4", "D005", "D10", "D001", "D002", "D003", "D004", 15, 8, 30,
         "O desconto autorizado não foi confirmado.", 0},
        {"unknown form", "99", "D005", "D10", "D001", "D002", "D003", "D004", 15, 8, 30, "", 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const auto data = EncodeDate(2030, 6, c.dia);
        const auto hora = EncodeTime(c.hora, c.minuto, 0);
        // Starts at -1 so that a returned 0 can't be mistaken for the initial value.
        double valor = -1;
        // Company, model and series are passed with stray spaces, and the method must still find
        // the form. The lambda assigns the amount only when the call returns, so after a refusal
        // it stays -1 and isn't compared.
        EXPECT_EQ(descontotest::Erro([&] {
                      valor = modulo->Autorizado().DescontoAutorizado(" DE001 ", "MODD ", " SD", c.bilhete, c.agencia, c.linha,
                                                         c.origem, c.destino, c.embarque, c.desembarque, data, hora);
                  }),
                  c.erro);
        if (c.erro.empty()) EXPECT_DOUBLE_EQ(valor, c.valor);

        TDescontoBusca busca;
        // Starting from 99 shows that the search writes the field in each case, leaving 0 after a
        // refusal, so that a caller that catches the error doesn't keep an earlier discount.
        busca.Autorizado = Currency::FromDouble(99);
        busca.Bilhete.Empresa = "DE001";
        busca.Bilhete.Modelo = "MODD";
        busca.Bilhete.Serie = "SD";
        busca.Bilhete.Numero = std::stoi(c.bilhete);
        busca.Agencia_Codigo = c.agencia;
        busca.Linha_Codigo = c.linha;
        busca.DataSaida = data;
        busca.HoraSaida = hora;
        busca.Origem_Codigo = c.origem;
        busca.Destino_Codigo = c.destino;
        busca.Embarque_Codigo = c.embarque;
        busca.Desembarque_Codigo = c.desembarque;
        EXPECT_EQ(descontotest::Erro([&] { modulo->Autorizado().BuscarAutorizado(busca); }), c.erro);
        if (c.erro.empty()) EXPECT_EQ(busca.Autorizado, Currency::FromDouble(c.valor));
        else EXPECT_EQ(busca.Autorizado, Currency());
    }
}

TEST_F(SMDescontoTest, LoadingTheAuthorisedAmountChecksNothing) {
    struct Caso {
        int numero;
        double valor;
    };
    // Form 4, refused as unconfirmed by the checking methods, still loads its 15, and form 1 loads
    // 10.125 without rounding. The cancelled form 3 and the unknown 99 both load 0, so the caller
    // can't tell them apart by the amount.
    for (const Caso& c : std::vector<Caso>{{1, 10.125}, {2, 20}, {3, 0}, {4, 15}, {99, 0}}) {
        SCOPED_TRACE(c.numero);
        EXPECT_DOUBLE_EQ(modulo->Autorizado().CarregarDescontoAutorizado("DE001", "MODD", "SD", c.numero), c.valor);
    }
    // The key is taken as given: no trimming here.
    EXPECT_DOUBLE_EQ(modulo->Autorizado().CarregarDescontoAutorizado(" DE001", "MODD", "SD", 1), 0);
}

// ---- Coupons ----

class SMDescontoCupomTest : public SMDescontoTest {
protected:
    // A confirmed coupon for agencies, 10 %, valid through 2030 all day, after `extra`
    // (a list of assignments) is applied; answers its id.
    int Cupom(const std::string& codigo, const std::string& extra = {}) {
        db->ExecSQL(
            "INSERT INTO VRK.CupomDesconto (Cupom, Confirmado, Emissor, Percentagem, DescontoMaximoPermitido,"
            " TipoDesconto, DataVigenciaInicial, DataVigenciaFinal, HoraVigenciaInicial, HoraVigenciaFinal)"
            " VALUES ('" + codigo + "', 1, 1, 10, 50, 1, '2030-01-01', '2030-12-31', '00:00:00', '00:00:00')");
        // Read straight after the insert, as a later insert on this connection would replace it.
        const int id = int(db->LastInsertId());
        // Applied as a second statement, so that the assignments can override a value of the
        // insert, such as the 00:00 hours, as well as set columns not named there.
        if (!extra.empty())
            db->ExecSQL("UPDATE VRK.CupomDesconto SET " + extra + " WHERE Id = " + std::to_string(id));
        return id;
    }
    // One use of the coupon on a new ticket sold at `agencia`, by `pessoa` (0: none) on the
    // use row or, with `noComplemento`, on the ticket's complement.
    void Usar(int cupom, const std::string& agencia, int pessoa = 0, bool noComplemento = false) {
        // The model is padded on the left to ten characters and the series to five, the same form
        // as in CouponOfATicketByItsPaddedKey.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete, CodAgExt) VALUES ('DE001',"
                    " '      MODD', '   SD', '" + descontotest::NovoBilhete() + "', '" + agencia + "')");
        // Kept in a variable because the complement's insert may change the last insert id before
        // the use row needs it.
        const std::string passagem = std::to_string(db->LastInsertId());
        const std::string p = pessoa ? std::to_string(pessoa) : "NULL";
        if (noComplemento)
            db->ExecSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Pessoa_Id) VALUES (" + passagem + ", " +
                        p + ")");
        db->ExecSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id, Pessoa_Id) VALUES (" +
                    std::to_string(cupom) + ", " + passagem + ", " + (noComplemento ? "NULL" : p) + ")");
    }
    // SET timestamp freezes NOW() for this session alone until it is set again, so a test must
    // call this before the check it applies to, and again to move time on. Connections other than
    // this one keep their own clock.
    void Relogio(const std::string& momento) {
        db->ExecSQL("SET timestamp = UNIX_TIMESTAMP('" + momento + "')");
    }
    // Runs member `versao`; answers the error text, or "" with the out values in `r`.
    std::string Verificar(int versao, const std::string& cupom, const std::string& agencia = "D005",
                          int32_t pessoa = 0, bool emAberto = false) {
        // Member 1 takes no agency, and only member 4 takes a person; the helper drops what the
        // chosen member doesn't accept. Members 1 and 2 have no AplicarSobreDesconto either, so
        // that field keeps whatever it held. A thrown error skips the assignment of Percentagem,
        // which then also holds its former value.
        return descontotest::Erro([&] {
            switch (versao) {
                case 1:
                    r.Percentagem = modulo->Cupom().VerificarCupomDesconto(cupom, r.DescontoMaximoPermitido, emAberto,
                                                                   r.DescontoTotal, r.Passageiro_Id, r.TipoDesconto,
                                                                   validar);
                    break;
                case 2:
                    r.Percentagem = modulo->Cupom().VerificarCupomDescontoV2(cupom, agencia, r.DescontoMaximoPermitido,
                                                                     emAberto, r.DescontoTotal, r.Passageiro_Id,
                                                                     r.TipoDesconto, validar);
                    break;
                case 3:
                    r.Percentagem = modulo->Cupom().VerificarCupomDescontoV3(
                        cupom, agencia, r.DescontoMaximoPermitido, emAberto, r.DescontoTotal, r.Passageiro_Id,
                        r.TipoDesconto, validar, r.AplicarSobreDesconto);
                    break;
                default:
                    r.Percentagem = modulo->Cupom().VerificarCupomDescontoV4(
                        cupom, agencia, pessoa, r.DescontoMaximoPermitido, emAberto, r.DescontoTotal,
                        r.Passageiro_Id, r.TipoDesconto, validar, r.AplicarSobreDesconto);
            }
        });
    }
    // Not cleared between calls: a test that compares these values resets them first.
    TDescontoCupom::CupomVerificado r;
    bool validar = false;
};

// Also the answer for coupons that exist but fall outside what the search accepts, such as an
// unconfirmed one.
std::string NaoEncontrado(const std::string& c) {
    return "Não foi encontrado nenhum cupom de desconto\rCupom informado: " + c;
}

TEST_F(SMDescontoCupomTest, DailyWindowAndValidityFollowTheAgencyClock) {
    struct Caso {
        const char* nome;
        std::string extra, relogio;
        // The members this row is run against; others are not asserted.
        std::vector<int> versoes;
        bool encontrado;
    };
    const std::vector<Caso> casos = {
        {"across midnight at 01:00", "HoraVigenciaInicial = '22:00', HoraVigenciaFinal = '02:00'",
         "2030-06-15 01:00:00", {2, 3, 4}, true},
        {"across midnight at 23:00", "HoraVigenciaInicial = '22:00', HoraVigenciaFinal = '02:00'",
         "2030-06-15 23:00:00", {2, 3, 4}, false},
        {"inside a day window", "HoraVigenciaInicial = '08:00', HoraVigenciaFinal = '18:00'",
         "2030-06-15 17:59:59", {2, 4}, true},
        {"after a day window", "HoraVigenciaInicial = '08:00', HoraVigenciaFinal = '18:00'",
         "2030-06-15 18:00:01", {2, 4}, false},
        {"equal times: all day", "HoraVigenciaInicial = '05:00', HoraVigenciaFinal = '05:00'",
         "2030-06-15 23:30:00", {2, 4}, true},
        {"NULL times", "HoraVigenciaInicial = NULL, HoraVigenciaFinal = NULL", "2030-06-15 12:00:00", {2, 3, 4},
         false},
        {"NULL times, first member has no window", "HoraVigenciaInicial = NULL, HoraVigenciaFinal = NULL",
         "2030-06-15 12:00:00", {1}, true},
        {"last day of validity", "DataVigenciaFinal = '2030-06-15'", "2030-06-15 23:59:00", {1, 2, 3, 4}, true},
        {"unconfirmed", "Confirmado = 0", "2030-06-15 12:00:00", {1, 2, 3, 4}, false},
    };
    for (const Caso& c : casos) {
        for (int v : c.versoes) {
            SCOPED_TRACE(std::string(c.nome) + " V" + std::to_string(v));
            // A fresh code for each run keeps the coupon of one member's check from being found by
            // the next.
            const std::string codigo = velumar::test::UniqueName("W");
            Cupom(codigo, c.extra);
            Relogio(c.relogio);
            EXPECT_EQ(Verificar(v, codigo), c.encontrado ? "" : NaoEncontrado(codigo));
        }
    }
    // Validity ended the day before.
    const std::string codigo = velumar::test::UniqueName("W");
    // Unlike the daily window, an ended validity isn't answered as a missing coupon: member 4
    // names the period, with dates as dd/mm/yyyy. One second past midnight is enough, while the
    // table above accepts 23:59 on the last day itself.
    Cupom(codigo, "DataVigenciaFinal = '2030-06-14'");
    Relogio("2030-06-15 00:00:01");
    EXPECT_EQ(Verificar(4, codigo), "Cupom de desconto não permitido ou expirado!\r\nData de validade 01/01/2030 até "
                                    "14/06/2030\rCupom informado: " + codigo);
}

TEST_F(SMDescontoCupomTest, EachMemberRefusesWhatItChecks) {
    velumar::test::ParametrosRestaurados parametros;
    // Names the coupon that members 1 and 2 accept again after a use; the coupons of the table
    // have other codes and are refused.
    parametros.Definir("CupomDescontoDiaMulher", "DMULHER51");
    struct Caso {
        const char* nome;
        std::string extra;
        int usos;           // earlier uses at D005
        bool cancelado;
        bool emAberto;
        std::vector<std::pair<int, std::string>> esperado;  // member, error ("" passes; "@" not found)
    };
    // The trailing space matters: the loop below takes it as the sign that the coupon's code must
    // be appended.
    const std::string c = "\rCupom informado: ";
    // A quota is reached when the uses equal it: 3 of 3 is refused, 2 of 3 passes. Member 3
    // enforces it with or without the limit flag, member 4 only with QuantidadeMaximaLimite set. A
    // single earlier use stops members 1 and 2 but not 3 and 4.
    const std::vector<Caso> casos = {
        {"cancelled", "", 0, true, false,
         {{1, "Cupom de desconto está cancelado" + c}, {2, "@"}, {3, "@"}, {4, "@"}}},
        {"issuer other than agencies", "Emissor = 2", 0, false, false,
         {{1, ""}, {2, "Cupom de desconto não permitido para uso em agências." + c}, {4, "Cupom de desconto não permitido para uso em agências." + c}}},
        {"already used", "", 1, false, false,
         {{1, "Cupom de desconto já vinculado a uma passagem" + c}, {2, "Cupom de desconto já vinculado a uma passagem" + c},
          {3, ""}, {4, ""}}},
        {"open-date sale", "VendaEmAberto = 0", 0, false, true,
         {{1, "Cupom de desconto não habilitado para venda em aberto!" + c}, {4, "Cupom de desconto não habilitado para venda em aberto!" + c}}},
        {"open-date sale allowed", "VendaEmAberto = 1", 0, false, true, {{1, ""}, {4, ""}}},
        {"quota reached, no limit flag", "QuantidadeMaxima = 3", 3, false, false,
         {{3, "Quantidade máxima de cupons já emitido: Emitidos 3 Quantidade máxima 3"}, {4, ""}}},
        {"quota reached with limit flag", "QuantidadeMaxima = 3, QuantidadeMaximaLimite = 1", 3, false, false,
         {{3, "Quantidade máxima de cupons já emitido: Emitidos 3 Quantidade máxima 3"},
          {4, "Quantidade máxima de cupons já emitido: Emitidos 3 Quantidade máxima 3"}}},
        {"quota not reached", "QuantidadeMaxima = 3, QuantidadeMaximaLimite = 1", 2, false, false, {{3, ""}, {4, ""}}},
    };
    for (const Caso& k : casos) {
        for (const auto& [v, erro] : k.esperado) {
            SCOPED_TRACE(std::string(k.nome) + " V" + std::to_string(v));
            const std::string codigo = velumar::test::UniqueName("R");
            // One coupon for each member, so uses and cancellations written for one don't reach
            // the next.
            const int id = Cupom(codigo, k.extra);
            for (int i = 0; i < k.usos; ++i) Usar(id, "D005");
            if (k.cancelado)
                db->ExecSQL("INSERT INTO VRK.CupomDescontoCancelado (CupomDesconto_Id) VALUES (" +
                            std::to_string(id) + ")");
            Relogio("2030-06-15 12:00:00");
            // Three forms: "@" becomes the not-found text, a text ending in a space gets the code
            // added, and the rest stands as it is, such as the quota message ending in 3. The
            // empty test comes before back(), which is undefined on an empty string.
            const std::string esperado = erro == "@" ? NaoEncontrado(codigo)
                                         : erro.empty() || erro.back() != ' ' ? erro : erro + codigo;
            EXPECT_EQ(Verificar(v, codigo, "D005", 0, k.emAberto), esperado);
        }
    }
    // The women's-day coupon may be used again in the first two members.
    db->ExecSQL("DELETE c, i FROM VRK.CupomDesconto c LEFT JOIN VRK.CupomDescontoItem i ON i.CupomDesconto_Id = c.Id"
                " WHERE c.Cupom = 'DMULHER51'");
    // The code is fixed by the parameter, so rows of earlier runs have to go before this insert.
    // The use recorded here is what would make members 1 and 2 refuse an ordinary coupon.
    Usar(Cupom("DMULHER51"), "D005");
    Relogio("2030-06-15 12:00:00");
    EXPECT_EQ(Verificar(1, "DMULHER51"), "");
    EXPECT_EQ(Verificar(2, "DMULHER51"), "");
    // Its packet tells that it was used, and is valid (Expirado 0) on the clock's day.
    const auto p = modulo->Cupom().BuscarCupomDiaDaMulher().AsPacket();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->RowCount(), 1u);
    EXPECT_EQ(p->Value(0, "Cupom").AsString(), "DMULHER51");
    EXPECT_EQ(p->Value(0, "PassagemVinculo").AsString(), "1");
    EXPECT_EQ(p->Value(0, "CupomDescontoCancelado").AsString(), "0");
    EXPECT_EQ(p->Value(0, "Expirado").AsString(), "0");
    // The row was written with TipoDesconto 1; the packet carries 0.
    EXPECT_EQ(p->Value(0, "TipoDesconto").AsString(), "0");
}

TEST_F(SMDescontoCupomTest, CouponOfATicketByItsPaddedKey) {
    const std::string codigo = velumar::test::UniqueName("P");
    const int id = Cupom(codigo, "Seccionamento_Id = 51705");
    const std::string bilhete = descontotest::NovoBilhete();
    db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete) VALUES ('DE001', '      MODD', '   SD', '" +
                bilhete + "')");
    db->ExecSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id) VALUES (" + std::to_string(id) +
                ", " + std::to_string(db->LastInsertId()) + ")");
    struct Caso {
        std::string modelo, serie, bilhete;
        std::vector<std::string> cupons;
    };
    // Drops the zeros on the left, to look the ticket up by its short number. It needs at least
    // one digit other than 0, since substr throws when given npos.
    const std::string curto = bilhete.substr(bilhete.find_first_not_of('0'));
    const std::vector<Caso> casos = {
        {" MODD", "SD ", curto, {codigo}},
        {"MODD", "SD", bilhete, {codigo}},
        {"MODD", "SD", curto + "' OR '1'='1", {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.modelo + "/" + c.serie + "/" + c.bilhete);
        const auto p = modulo->Cupom().CupomDescontoPassagem("DE001", c.modelo, c.serie, c.bilhete).AsPacket();
        std::vector<std::string> cupons;
        for (size_t i = 0; i < p->RowCount(); ++i) {
            cupons.push_back(p->Value(i, "Cupom").AsString());
            // The ticket was inserted without an agency, so this text comes from the coupon's
            // Seccionamento_Id.
            EXPECT_EQ(p->Value(i, "Agencia").AsString(), "D005 - Agência D");
        }
        EXPECT_EQ(cupons, c.cupons);
    }
}

TEST_F(SMDescontoCupomTest, AgencyListAndAgencyQuota) {
    const std::string codigo = velumar::test::UniqueName("A");
    const int id = Cupom(codigo, "QuantidadeMaxima = 1, QuantidadeMaximaLimite = 1");
    db->ExecSQL("INSERT INTO VRK.CupomDescontoAgencia (CupomDesconto_Id, Seccionamento_Id, QuantidadeMaxima) VALUES (" +
                std::to_string(id) + ", 51705, 2)");
    // Uses elsewhere count for the coupon, not for the agency's quota.
    Usar(id, "D006");
    Usar(id, "D006");
    Relogio("2030-06-15 12:00:00");
    // The coupon already has 2 uses against its own quota of 1, yet it passes: for an agency on
    // the list that agency's quota of 2 counts, and D005 has used none.
    EXPECT_EQ(Verificar(4, codigo, "D005"), "");
    EXPECT_EQ(Verificar(3, codigo, "D006"), NaoEncontrado(codigo));
    EXPECT_EQ(Verificar(4, codigo, "D006"), NaoEncontrado(codigo));
    // The first member knows no agency list.
    EXPECT_EQ(Verificar(2, codigo, "D006"), "Cupom de desconto já vinculado a uma passagem\rCupom informado: " + codigo);
    Usar(id, "D005");
    Usar(id, "D005");
    // D005 now has 2 of 2; the count in the message leaves out the two uses at D006.
    EXPECT_EQ(Verificar(4, codigo, "D005"),
              "Quantidade máxima de cupons por agência já emitido: Emitidos 2 Quantidade máxima 2");
}

TEST_F(SMDescontoCupomTest, SinglePurchaseCouponRefusesAnEarlierBuyer) {
    const std::string codigo = velumar::test::UniqueName("U");
    const int id = Cupom(codigo, "SomenteUnicaCompra = 1");
    Relogio("2030-06-15 12:00:00");
    EXPECT_EQ(Verificar(3, codigo), "");  // never used
    EXPECT_EQ(Verificar(4, codigo, "D005", 0), "Favor informar os dados do passageiro para validar o cupom único!");
    // Person 0 is written as NULL: a use with nobody named, which must not hold up person 999
    // below.
    Usar(id, "D005", 0, false);
    Usar(id, "D005", 777, true);  // the person comes from the ticket's complement
    Usar(id, "D005", 888, false);
    struct Caso {
        int versao;
        int32_t pessoa;
        std::string erro;
    };
    // Member 4 looks for the given person among the uses, on the use row or on the ticket's
    // complement. Member 3 is given no person, so the uses already recorded are enough for it to
    // refuse.
    const std::vector<Caso> casos = {
        {4, 777, "Cupom já emitido para o cliente/passageiro."},
        {4, 888, "Cupom já emitido para o cliente/passageiro."},
        {4, 999, ""},
        {3, 0, "Cupom já emitido para o cliente/passageiro."},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.versao) + "/" + std::to_string(c.pessoa));
        EXPECT_EQ(Verificar(c.versao, codigo, "D005", c.pessoa), c.erro);
    }
}

TEST_F(SMDescontoCupomTest, OutValuesComeFromTheCoupon) {
    struct Caso {
        std::string extra;
        TDescontoCupom::CupomVerificado esperado;
        bool validar;
    };
    // Person 1 is passed to the check, but the id that comes out is the coupon's: 0 for NULL, 4321
    // in the second row.
    const std::vector<Caso> casos = {
        {"Percentagem = 12.5, DescontoMaximoPermitido = 30, TipoDesconto = 1, DescontoTotal = 1,"
         " Pessoa_Id = NULL, AplicarSobreDescontos = 1",
         {12.5, 30, true, 0, 1, true}, false},
        {"Percentagem = 5, DescontoMaximoPermitido = 0, TipoDesconto = 3, DescontoTotal = 0,"
         " Pessoa_Id = 4321, AplicarSobreDescontos = 0",
         {5, 0, false, 4321, 2, false}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.extra);
        const std::string codigo = velumar::test::UniqueName("O");
        Cupom(codigo, c.extra);
        Relogio("2030-06-15 12:00:00");
        // Clears what the previous row left, so a value the member fails to write shows up.
        r = {};
        ASSERT_EQ(Verificar(4, codigo, "D005", 1), "");
        EXPECT_DOUBLE_EQ(r.Percentagem, c.esperado.Percentagem);
        EXPECT_DOUBLE_EQ(r.DescontoMaximoPermitido, c.esperado.DescontoMaximoPermitido);
        EXPECT_EQ(r.DescontoTotal, c.esperado.DescontoTotal);
        EXPECT_EQ(r.Passageiro_Id, c.esperado.Passageiro_Id);
        EXPECT_EQ(r.TipoDesconto, c.esperado.TipoDesconto);
        EXPECT_EQ(r.AplicarSobreDesconto, c.esperado.AplicarSobreDesconto);
        EXPECT_EQ(validar, c.validar);
    }
}

// ---- Over TCP ----

using SMDescontoRemotoTest = eventotest::EventoTest;

TEST_F(SMDescontoRemotoTest, PublishedMethodsAnswerOverTcp) {
    descontotest::GarantirMundo(*db);
    const auto carregar = Pdv.Call("TSMDesconto", "CarregarDescontoAutorizado", {"DE001", "MODD", "SD", 1});
    EXPECT_DOUBLE_EQ(carregar.Result.to_number<double>(), 10.125);
    try {
        // Only the in parameters are sent: coupon, agency, person and open-date sale. The out
        // values have no place in the list, unlike in the C++ call.
        Pdv.Call("TSMDesconto", "VerificarCupomDescontoV4", {"NAO-EXISTE-51", "D005", 0, true});
        ADD_FAILURE() << "cupom inexistente aceito";
    } catch (const velumar::test::RpcError& e) {
        EXPECT_EQ(e.Message, NaoEncontrado("NAO-EXISTE-51"));
    }
}

}  // namespace

namespace {

TEST_F(SMDescontoCupomTest, GenderCouponIsTheNewestThatStillApplies) {
    // A gender value of its own keeps coupons left by other runs out of the search.
    const std::string genero = "G" + descontotest::NovoBilhete();
    auto cupom = [&](const std::string& extra) {
        const std::string codigo = velumar::test::UniqueName("G");
        Cupom(codigo, "GeneroCupom = '" + genero + "'" + (extra.empty() ? "" : ", " + extra));
        return codigo;
    };
    // Travel is in July at 10:00 on the given day, while validity follows the session clock in
    // June. An empty answer means that there wasn't exactly one row.
    auto achado = [&](bool v2, int dia, bool aplicar = false) {
        const auto data = platform::EncodeDateTime(2030, 7, dia, 10, 0, 0);
        const auto v = v2 ? modulo->Cupom().BuscarCupomPorGeneroV2(genero, data, 51705, aplicar)
                          : modulo->Cupom().BuscarCupomPorGenero(genero, data, 51705);
        const auto p = v.AsPacket();
        return p && p->RowCount() == 1 ? p->Value(0, "Cupom").AsString() : std::string();
    };
    Relogio("2030-06-15 12:00:00");
    const std::string velho = cupom("");
    EXPECT_EQ(achado(false, 1), velho);
    const std::string viagem = cupom("DataViagemInicial = '2030-07-10', DataViagemFinal = '2030-07-20 23:59:59'");
    EXPECT_EQ(achado(false, 15), viagem);
    EXPECT_EQ(achado(false, 1), velho);  // outside the newest one's travel window
    // Its hours bound a date-time range: from the first day at 13:00 to the last at 14:00.
    const std::string horario = cupom("HoraVigenciaInicial = '13:00', HoraVigenciaFinal = '14:00',"
                                      " DataVigenciaInicial = '2030-06-15', DataVigenciaFinal = '2030-06-15'");
    EXPECT_EQ(achado(false, 15), viagem);  // not in its hours yet
    Relogio("2030-06-15 13:30:00");
    EXPECT_EQ(achado(false, 15), horario);
    db->ExecSQL("INSERT INTO VRK.CupomDescontoCancelado (CupomDesconto_Id) SELECT Id FROM VRK.CupomDesconto"
                " WHERE Cupom = '" + horario + "'");
    EXPECT_EQ(achado(false, 15), viagem);
    // The second form takes automatic coupons only, within their quota.
    EXPECT_EQ(achado(true, 15), "");
    // Being the newest, it is also what the first form now finds; that form doesn't exclude
    // automatic coupons.
    const std::string automatico = cupom("Tipo = 2, QuantidadeMaxima = 1, QuantidadeMaximaLimite = 1");
    EXPECT_EQ(achado(true, 15), automatico);
    EXPECT_EQ(achado(false, 15), automatico);
    db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Modelo, Serie, Bilhete) VALUES ('DE001', 'MODD', 'SD', '" +
                descontotest::NovoBilhete() + "')");
    db->ExecSQL("INSERT INTO VRK.CupomDescontoItem (CupomDesconto_Id, MSGPA50_Id) SELECT Id, " +
                std::to_string(db->LastInsertId()) + " FROM VRK.CupomDesconto WHERE Cupom = '" + automatico + "'");
    // The one use recorded above fills the quota of 1, and no older automatic coupon is there to
    // take over.
    EXPECT_EQ(achado(true, 15), "");
}

}  // namespace
