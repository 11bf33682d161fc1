// Whose printer a fiscal write touches, over TCP as a cashier of F711: each write that names
// another agency's printer, coupon, ticket, Redução Z or Bloco X row (or a printer whose
// agency cannot be told) is refused with nothing written, beside the same write on the
// cashier's own printer, which goes through. The demo agency 7101's rows of
// db/seed/71_ecf.sql are among the targets.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PAFECFTeste.h"
#include "base/uTipo_Fiscal.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

namespace pafecfdonos {

using namespace pafecftest;
using platform::EncodeDate;
using platform::EncodeTime;

// Rodar compares the server's text in full, so a change of wording there fails these cases. A
// printer or Bloco X row with no agency to compare gets this same message, not one of its own.
const char* const kOutraImpressora = "Operação recusada: a impressora fiscal pertence a outro seccionamento.";
// Expected where the sale's agency decides: cancelling by ticket id and setting the print date of
// a coupon.
const char* const kOutraVenda = "Operação recusada: a venda pertence a outro seccionamento.";

std::string Txt(int64_t v) { return std::to_string(v); }

// A printer whose ECF row records no agency.
constexpr int32_t kECFOrfa = 71104;
// Must stay equal to the Serial that SetUp inserts for ECFItem 71104, because some calls name the
// printer by serial and others reach it through the coupon's printer id.
const char* const kSerialOrfa = "FX710009";

// The agency id and code both name F711 and have to agree. The session travels as JSON in the two
// cancellation calls that take one; the other calls pass none.
TSessao SessaoF711() {
    TSessao s;
    s.Usuario_Id = 3002;
    s.Usuario_Login = "admin";
    s.Seccionamento_Id = kF711;
    s.Seccionamento_Codigo = "F711";
    s.Seccionamento_Nome = "Fiscal RS";
    s.Funcionario_CodigoSAT = "SAT71";
    s.Funcionario_NomeUsual = "Operador F";
    s.Terminal_Id = 1;
    return s;
}

// One number fills several fields, so a single helper serves coupons and Redução Z alike. With coo
// "123456", COO, CCF and CRZ are "123456", COOCancelado is "9123456" and CCFCancelado is
// "8123456". The prefixes let a test tell the cancelling coupon's number from the cancelled one's.
TKaDadosECF Dados(const std::string& serial, const std::string& coo) {
    TKaDadosECF d;
    d.NumeroFabricacaoECF = serial;
    d.PDV = 1;
    d.COO = coo;
    d.CCF = coo;
    d.COOCancelado = "9" + coo;
    d.CCFCancelado = "8" + coo;
    d.ValorCancelado = 1;
    // The Redução Z cases hand their CRZ in through the coo parameter, and it reaches the server
    // here.
    d.CRZ = coo;
    d.CRO = "1";
    d.DataEmissao = EncodeDate(2026, 12, 20);
    d.HoraEmissao = EncodeTime(1, 0, 0);
    d.DataMovimento = EncodeDate(2026, 12, 19);
    d.VendaBrutaDiaria = 1;
    d.TotalizadorParcial = 1;
    return d;
}

class PAFECFDonosTest : public PAFECFTest {
protected:
    // The base fixture is set up first because db is used right after it. INSERT IGNORE keeps a
    // row that is already there, so the orphan printer can stay in the database between tests and
    // runs.
    void SetUp() override {
        PAFECFTest::SetUp();
        // Seccionamento_Id 0 is what makes the printer one of no agency. Id 71104 is kECFOrfa
        // written out, so the two must change together.
        db->ExecSQL("INSERT IGNORE INTO VRK.ECF (Id, Seccionamento_Id) VALUES (71104, 0)");
        db->ExecSQL("INSERT IGNORE INTO VRK.ECFItem (Id, ECF_Id, Pessoa_Id, Serial, PDV, Sequencial, Serie, "
                    "NumeroBilhete) VALUES (71104, 71104, 71101, 'FX710009', 1, 9, '79', 0)");
    }

    // A valid ticket sold at `agencia` and printed on printer `ecf` with coupon `coo`.
    struct Vendido {
        Passagem P;
        int32_t Cupom = 0;
    };
    // The sale's agency and the printer are independent arguments, which lets a test build a sale
    // of F711 on a printer of F712. Two pairs must agree, as nothing here checks them: agencia
    // with codigo, and ecf with serial.
    Vendido NoCaixa(int32_t agencia, const char* codigo, int32_t ecf, const char* serial, const std::string& coo) {
        Vendido v;
        v.P = NovaPassagem();
        // The ticket's own agency columns are set to the same agency as the sale, so that the
        // printer is the one thing that can differ between the two F711 tickets on foreign
        // printers and the cashier's own.
        db->ExecSQL(std::string("UPDATE DaROD.MSGPA50 SET CodAgExt = '") + codigo + "', Agencia = '" + codigo +
                    "' WHERE Id = " + Txt(v.P.Id));
        const int32_t venda = NovaVenda(agencia, "2026-12-20");
        // The serial is handed over with its SQL quotes, alongside arguments that are the bare SQL
        // word NULL.
        v.Cupom = NovoCupom(venda, v.P.Id, ecf, coo, "NULL", "NULL", std::string("'") + serial + "'");
        return v;
    }
    // What a cancellation could change: the ticket, its coupon and its cancellation record.
    std::string Cancelamento(const Vendido& v) {
        // The three columns come back joined by "|". A coupon with no cancelling number shows "-",
        // so a ticket cancelled by id reads "C|-|0", while one cancelled with coupon data for COO
        // "123456" reads "C|9123456|1".
        return Linha("SELECT P.SitBilh, IFNULL(C.COOCancelado, '-'), (SELECT COUNT(*) FROM VRK.PassagemCancelamento "
                     "WHERE MSGPA50_Id = P.Id) FROM DaROD.MSGPA50 P JOIN VRK.VendaItemECF C ON C.MSGPA50_Id = P.Id "
                     "WHERE C.Id = " + Txt(v.Cupom));
    }
    // The Redução Z rows of a printer for a CRZ, removed when the test ends.
    std::string ReducoesZ(int32_t ecf, const std::string& crz) {
        // The condition is also used behind the alias "Z.", which qualifies ECFItem_Id only. That
        // column needs it because BlocoX has one of the same name; CRZ stays bare and relies on
        // BlocoX having no such column.
        const std::string onde = "ECFItem_Id = " + Txt(ecf) + " AND CRZ = '" + crz + "'";
        Limpeza.push_back("DELETE FROM VRK.BlocoX WHERE ECFItemReducaoZ_Id IN (SELECT Id FROM VRK.ECFItemReducaoZ "
                          "WHERE " + onde + ")");
        Limpeza.Primeiro("DELETE FROM VRK.ECFItemReducaoZ WHERE " + onde);
        // Returns the query, not its result, so the caller can run it before and after a write.
        // The columns are the number of reports, their P2 flag and the number of Bloco X rows:
        // "0|-|0" when nothing was filed, "1|0|0" for one report with a cleared flag.
        return "SELECT COUNT(*), IFNULL(MAX(RegistroP2), '-'), (SELECT COUNT(*) FROM VRK.BlocoX B JOIN "
               "VRK.ECFItemReducaoZ Z ON Z.Id = B.ECFItemReducaoZ_Id WHERE Z." + onde +
               ") FROM VRK.ECFItemReducaoZ WHERE " + onde;
    }
    // A pending Bloco X row of printer `ecf` (0: a row of no printer), removed at the end.
    int32_t BlocoXPendente(int32_t ecf) {
        // The report comes first because the Bloco X row below refers to it by id. A fresh CRZ
        // keeps it apart from the other reports of the same printer.
        db->ExecSQL("INSERT INTO VRK.ECFItemReducaoZ (ECFItem_Id, DataEmissao, CRZ) VALUES (" + Txt(ecf) +
                    ", '2026-12-20', '" + Coo() + "')");
        // Read before the next INSERT, which would replace the last id with that of the Bloco X
        // row.
        const std::string z = Txt(db->LastInsertId());
        Limpeza.push_back("DELETE FROM VRK.ECFItemReducaoZ WHERE Id = " + z);
        db->ExecSQL("INSERT INTO VRK.BlocoX (ECFItem_Id, ECFItemReducaoZ_Id, DataEmissao) VALUES (" + Txt(ecf) +
                    ", " + z + ", '2026-12-20')");
        const int32_t id = int32_t(db->LastInsertId());
        Limpeza.Primeiro("DELETE FROM VRK.BlocoX WHERE Id = " + Txt(id));
        return id;
    }
    // A row that took the receipt reads "1|" followed by the receipt text; "-" stands for no
    // receipt.
    std::string BlocoXEstado(int32_t id) {
        return Linha("SELECT Enviado, IFNULL(ReciboFisco, '-') FROM VRK.BlocoX WHERE Id = " + Txt(id));
    }
    // Drops the first four characters of a new ticket number, so a ten-character one leaves six.
    // substr throws if the number has fewer than four characters. The result serves as COO, CRZ
    // and document type suffix.
    std::string Coo() { return NovoBilhete().substr(4); }
};

struct Caso {
    const char* nome;
    // Held as a function so that the call happens when Rodar reaches the case, after the state was
    // read, and not while the list is being built.
    std::function<std::string()> chamada;  // the server's error text, "" when it answered
    std::string esperado;                  // "" for the cashier's own write, which must go through
    // Left null for the writes that must go through; the test checks their effect itself after
    // Rodar returns.
    std::function<std::string()> estado;   // what the call must leave unchanged when refused
};

// Cases run in list order against the same database, so a refused write and an accepted one that
// share a row count must keep their order. The expectations do not stop the loop: a failing case
// is reported under its name and the next ones still run.
void Rodar(const std::vector<Caso>& casos) {
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Taken before the call; an empty std::function, made from nullptr, tests false and is not
        // called.
        const std::string antes = c.estado ? c.estado() : "";
        EXPECT_EQ(c.chamada(), c.esperado);
        if (!c.esperado.empty() && c.estado) EXPECT_EQ(c.estado(), antes);
    }
}

// Tries three ways to cancel, by coupon data, by COO and by ticket id, and the same foreign coupon
// goes through all of them. That works because a refusal leaves it as it was.
TEST_F(PAFECFDonosTest, CancellationsActOnlyOnCouponsOfTheCashiersPrinters) {
    const auto sessao = platform::rpc::TransferToJson(SessaoF711());
    // A separate number for each coupon, so a lookup by COO cannot land on another case's ticket.
    const std::string c1 = Coo(), c2 = Coo(), c3 = Coo(), c4 = Coo(), c5 = Coo(), c6 = Coo(), c7 = Coo();
    // Ticket, sale and printer all belong to F712, so either ownership check could refuse it.
    const Vendido alheio = NoCaixa(kF712, "F712", kECF2, kSerial2, c1);
    // A ticket of the cashier's agency whose coupon another agency's printer took.
    const Vendido noCaixaAlheio = NoCaixa(kF711, "F711", kECF2, kSerial2, c2);
    const Vendido semAgencia = NoCaixa(kF711, "F711", kECFOrfa, kSerialOrfa, c3);
    const Vendido proprio1 = NoCaixa(kF711, "F711", kECF1, kSerial1, c4);
    const Vendido proprio2 = NoCaixa(kF711, "F711", kECF1, kSerial1, c5);
    const Vendido proprio3 = NoCaixa(kF711, "F711", kECF1, kSerial1, c6);
    // A refunded ticket on the cashier's own printer: not cancelled again.
    const Vendido devolvido = NoCaixa(kF711, "F711", kECF1, kSerial1, c7);
    // Done after NoCaixa, which sells a valid ticket. The printer is the cashier's own, so the
    // refusal expected below comes from the ticket's status D and not from ownership.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET SitBilh = 'D' WHERE Id = " + Txt(devolvido.P.Id));

    // serial and coo are captured by value because the returned lambda outlives this call's
    // parameters. The session is captured by reference and lives until the test ends.
    auto porDados = [&](const char* serial, const std::string& coo) {
        return [&, serial, coo] {
            return Erro("InserirCancelamento", {platform::rpc::TransferToJson(Dados(serial, coo)), sessao, "m"});
        };
    };
    auto porCOO = [&](const char* serial, const std::string& coo) {
        return [&, serial, coo] { return Erro("CancelarBilheteECFCOO", {coo, "1", "2", serial, 1, sessao}); };
    };
    auto porId = [&](int32_t id) { return [&, id] { return Erro("CancelarBilheteECF", {id}); }; };
    // The inner lambda refers to the caller's Vendido itself, so pass a named local that outlives
    // Rodar, never a temporary.
    auto estado = [&](const Vendido& v) { return [&] { return Cancelamento(v); }; };
    // Only cancellation by coupon data puts this in front of the reason; the other two ways return
    // the bare text.
    const std::string prefixo = "Erro ao cancelar cupom fiscal: ";
    // By ticket id the sale is judged ahead of the printer: alheio fails on both counts and gets
    // the sale message, while noCaixaAlheio, sold at F711, gets the printer message.
    Rodar({
        {"by coupon data, another agency's printer", porDados(kSerial2, c1), prefixo + kOutraImpressora,
         estado(alheio)},
        {"by coupon data, a printer of no agency", porDados(kSerialOrfa, c3), prefixo + kOutraImpressora,
         estado(semAgencia)},
        {"by coupon data, a refunded ticket", porDados(kSerial1, c7),
         prefixo + "A passagem do cupom não está válida (situação D).", estado(devolvido)},
        {"by coupon data, the cashier's printer", porDados(kSerial1, c4), "", nullptr},
        {"by COO, another agency's printer", porCOO(kSerial2, c1), kOutraImpressora, estado(alheio)},
        {"by COO, a printer of no agency", porCOO(kSerialOrfa, c3), kOutraImpressora, estado(semAgencia)},
        {"by COO, the cashier's printer", porCOO(kSerial1, c5), "", nullptr},
        {"by ticket id, another agency's ticket", porId(alheio.P.Id), kOutraVenda, estado(alheio)},
        {"by ticket id, own ticket on another agency's printer", porId(noCaixaAlheio.P.Id), kOutraImpressora,
         estado(noCaixaAlheio)},
        {"by ticket id, own ticket on a printer of no agency", porId(semAgencia.P.Id), kOutraImpressora,
         estado(semAgencia)},
        {"by ticket id, the demo agency 7101's ticket", porId(71001), kOutraVenda,
         [&] { return Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = 71001"); }},
        {"by ticket id, the cashier's ticket", porId(proprio3.P.Id), "", nullptr},
    });
    // Only cancellation by coupon data leaves a PassagemCancelamento record, hence the final 1
    // here and 0 in the next two.
    EXPECT_EQ(Cancelamento(proprio1), "C|9" + c4 + "|1");
    // By COO the cancelling number sent in the call, 1, is stored on the coupon.
    EXPECT_EQ(Cancelamento(proprio2), "C|1|0");
    // By ticket id only the status changes; the coupon gets no cancelling number.
    EXPECT_EQ(Cancelamento(proprio3), "C|-|0");
}

TEST_F(PAFECFDonosTest, ReducaoZAndCouponRecordsGoOnlyToTheCashiersPrinters) {
    // One CRZ per case, so a report filed by one case cannot change the count another case
    // compares.
    const std::string crzAlheio = Coo(), crzNovo = Coo(), crzOrfa = Coo(), crzDemo = Coo(), crzProprio = Coo(),
                      crzInexistente = Coo();
    const std::string zAlheio = ReducoesZ(kECF2, crzAlheio), zNovo = ReducoesZ(kECF2, crzNovo), zOrfa = ReducoesZ(kECFOrfa, crzOrfa),
                      zDemo = ReducoesZ(71002, crzDemo), zProprio = ReducoesZ(kECF1, crzProprio);
    // Another agency's filed report, its P2 flag cleared: a foreign update must not set it.
    db->ExecSQL("INSERT INTO VRK.ECFItemReducaoZ (ECFItem_Id, DataEmissao, CRZ, DataMovimento, VendaBrutaDiaria, "
                "RegistroP2) VALUES (" + Txt(kECF2) + ", '2026-12-20', '" + crzAlheio + "', '2026-12-19', 1, 0)");
    const std::string coo = Coo();
    Limpeza.push_back("DELETE FROM VRK.ECFItem_Confirmado WHERE COO = '" + coo + "'");
    // The unique suffix makes the count by TipoDoc see this run's documents only.
    const std::string tipo = "CN" + coo;
    Limpeza.push_back("DELETE FROM VRK.ECFItem_RG WHERE TipoDoc = '" + tipo + "'");
    const Vendido alheio = NoCaixa(kF712, "F712", kECF2, kSerial2, Coo());

    // The third argument enters Dados as its coo and so becomes the CRZ of the report.
    auto z = [&](const char* metodo, const char* serial, const std::string& crz) {
        return [&, metodo, serial, crz] { return Erro(metodo, {platform::rpc::TransferToJson(Dados(serial, crz))}); };
    };
    auto linha = [&](const std::string& sql) { return [&, sql] { return Linha(sql); }; };
    auto rg = [&](const char* serial) {
        return [&, serial] {
            TECFItem_RG r;
            r.NumeroFabricacaoECF = serial;
            r.TipoDocumento = tipo;
            r.Agencia = "F711";
            r.Valor = 1;
            return Erro("InserirDadosECFItem_RG", {platform::rpc::TransferToJson(r)});
        };
    };
    // The refused and the accepted document share this count. The refused one runs first and must
    // leave it at 0, so the final 1 belongs to the cashier's write alone; the confirmations below
    // work the same way.
    const std::string rgs = "SELECT COUNT(*) FROM VRK.ECFItem_RG WHERE TipoDoc = '" + tipo + "'";
    const std::string confirmados = "SELECT COUNT(*) FROM VRK.ECFItem_Confirmado WHERE COO = '" + coo + "'";
    Rodar({
        {"Redução Z for another agency's printer", z("InserirReducaoZ", kSerial2, crzNovo), kOutraImpressora,
         linha(zNovo)},
        {"Redução Z for the demo agency 7102's printer", z("InserirReducaoZ_New", "DM71000002", crzDemo),
         kOutraImpressora, linha(zDemo)},
        {"Redução Z for a printer of no agency", z("InserirReducaoZ", kSerialOrfa, crzOrfa), kOutraImpressora,
         linha(zOrfa)},
        // Counted by its own CRZ: the Bloco X test of this file adds rows of no printer while this one runs.
        {"Redução Z for a printer that does not exist", z("InserirReducaoZ", "NAOEXISTE", crzInexistente),
         "Impressora fiscal não encontrada.",
         linha("SELECT COUNT(*) FROM VRK.ECFItemReducaoZ WHERE CRZ = '" + crzInexistente + "'")},
        {"P2 flag of another agency's report", z("AtualizarReducaoZ", kSerial2, crzAlheio), kOutraImpressora,
         linha(zAlheio)},
        {"Redução Z for the cashier's printer", z("InserirReducaoZ", kSerial1, crzProprio), "", nullptr},
        {"coupon confirmation on another agency's printer",
         [&] { return Erro("InserirECFConfirmado", {kSerial2, coo, "1", true}); }, kOutraImpressora,
         linha(confirmados)},
        {"coupon confirmation on the cashier's printer",
         [&] { return Erro("InserirECFConfirmado", {kSerial1, coo, "1", true}); }, "", nullptr},
        {"non-fiscal document on another agency's printer", rg(kSerial2), kOutraImpressora, linha(rgs)},
        {"non-fiscal document on the cashier's printer", rg(kSerial1), "", nullptr},
        {"print date of another agency's coupon",
         [&] { return Erro("AtualizarVendaItemECF", {alheio.Cupom, 46000.0, 0.5}); }, kOutraVenda,
         linha("SELECT IFNULL(DataImpressao, '-') FROM VRK.VendaItemECF WHERE Id = " + Txt(alheio.Cupom))},
    });
    // One report, its P2 flag set and one Bloco X row: a single InserirReducaoZ call produces all
    // three.
    EXPECT_EQ(Linha(zProprio), "1|1|1");
    EXPECT_EQ(Valor(confirmados), "1");
    EXPECT_EQ(Valor(rgs), "1");
}

TEST_F(PAFECFDonosTest, BlocoXReceiptsGoOnlyToTheCashiersPendingRows) {
    const int32_t alheio = BlocoXPendente(kECF2);
    // Printer 0 matches no agency, so the row is refused like a foreign one instead of being open
    // to whoever asks.
    const int32_t semImpressora = BlocoXPendente(0);
    const int32_t proprio = BlocoXPendente(kECF1);
    // A second own row is needed because a row accepts one receipt, and each of the two methods
    // must be seen to succeed.
    const int32_t proprioLocal = BlocoXPendente(kECF1);
    // Both methods take the row id and the receipt, with no printer named, so ownership has to be
    // found from the row.
    auto recibo = [&](const char* metodo, int32_t id) {
        return [&, metodo, id] { return Erro(metodo, {id, "RECIBO-INVENTADO"}); };
    };
    auto estado = [&](int32_t id) { return [&, id] { return BlocoXEstado(id); }; };
    Rodar({
        {"another agency's row", recibo("BlocoXEnviado", alheio), kOutraImpressora, estado(alheio)},
        {"another agency's row, local", recibo("BlocoXEnviadoLocal", alheio), kOutraImpressora, estado(alheio)},
        {"the demo agency 7101's pending row", recibo("BlocoXEnviado", 71001), kOutraImpressora, estado(71001)},
        {"a row of no printer", recibo("BlocoXEnviado", semImpressora), kOutraImpressora, estado(semImpressora)},
        // Refused before the file is built or anything reaches the tax service.
        {"another agency's row sent to the tax service",
         [&] { return Erro("GerarEEnviarAoFiscoReducaoZ_BlocoXLocal", {kSerial2, 1, alheio}); }, kOutraImpressora,
         estado(alheio)},
        {"the cashier's row", recibo("BlocoXEnviado", proprio), "", nullptr},
        {"the cashier's row, local", recibo("BlocoXEnviadoLocal", proprioLocal), "", nullptr},
    });
    EXPECT_EQ(BlocoXEstado(proprio), "1|RECIBO-INVENTADO");
    EXPECT_EQ(BlocoXEstado(proprioLocal), "1|RECIBO-INVENTADO");
    // A sent row keeps its receipt, also for its own agency.
    EXPECT_FALSE(Chamar("BlocoXEnviado", {proprio, "OUTRO"}).as_bool());
    EXPECT_EQ(BlocoXEstado(proprio), "1|RECIBO-INVENTADO");
}

}  // namespace pafecfdonos
