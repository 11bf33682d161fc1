// Removing items and sales of an open sale over TCP against the private database: what an
// item removal takes with the ticket (and what an agency-9999 ticket keeps), the ALP
// reservation given back, the refusals that leave everything in place (an authorised BP-e
// as the BP-e service answers it, an ALP-issued ticket, a voucher whose BP-e was issued, a
// discount closed in cash), a sale kept because its BP-e was issued, and the fee voucher.
#include <string>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "platform/db/Query.h"
#include "sales/VendasTeste.h"
#include "sales/uVendasGanchos.h"
#include "support/HostTestServer.h"
#include "support/RpcClient.h"

namespace {

namespace json = boost::json;
using vendastest::Digitos;
using vendastest::Id;
using horariostest::V;

// Keeps both ways of naming a ticket: the row id for checks in the tables, and the trimmed model,
// series and number for the calls. The table holds the padded forms, so these strings do not match
// its columns as they stand.
struct BilheteExclusao {
    int32_t Id = 0;
    std::string Modelo, Serie, Numero;  // as the client sends them
};

// Replaces the BP-e status query with a local one that notes the keys it was asked about and
// reports a single chosen key as authorised. Tests can then decide whether a removal is refused,
// and also prove that the question was not asked.
class ExclusaoVendaTest : public vendastest::VendasTest {
protected:
    void SetUp() override {
        VendasTest::SetUp();
        // An ASSERT that fails in the base SetUp returns from that function alone, so without this
        // line the rest would run on a half-built fixture.
        if (HasFatalFailure()) return;
        originais = vendasganchos::EventosBPe();
        // Works on a copy, so the other event handlers stay as they were and Status alone is
        // replaced.
        auto eventos = originais;
        // The handler captures this fixture, so it must not remain installed after the test;
        // TearDown puts the originals back as its first step.
        eventos.Status = [this](const std::string& chave) {
            consultadas.push_back(chave);
            return chave == autorizada;
        };
        vendasganchos::DefinirEventosBPe(eventos);
    }
    void TearDown() override {
        vendasganchos::DefinirEventosBPe(originais);
        // Without a ticket the list would be empty, and "IN ()" is not valid SQL. Tickets 41 and
        // 42 give " IN (41,42)".
        if (!passagens.empty()) {
            std::string ids;
            for (int32_t p : passagens) ids += (ids.empty() ? "" : ",") + Id(p);
            const std::string em = " IN (" + ids + ")";
            // A link may name one of these tickets on either side, so both columns are searched.
            // The statement covers links that a refused or partial removal left behind.
            Limpeza.push_back("DELETE FROM PassagemVinculo WHERE Passagem_Id_Principal" + em +
                              " OR Passagem_Id_Vinculada" + em);
            Limpeza.push_back("DELETE FROM DaROD.MSGPA50 WHERE Id" + em);
        }
        VendasTest::TearDown();
    }

    // Uses marked words for a missing row and for a null, so neither can be taken for an empty
    // text stored in the column.
    std::string Valor(const std::string& sql) {
        platform::Query q(db.get());
        q.Open(sql);
        if (q.IsEmpty()) return "<none>";
        return q.Fields(0).IsNull() ? "<null>" : q.Fields(0).AsString();
    }
    // Takes the query from its FROM on. COUNT yields a row even without matches, so std::stoi has
    // a number to read.
    int Contar(const std::string& sql) { return std::stoi(Valor("SELECT COUNT(*) " + sql)); }
    bool Existe(int32_t passagem) { return Contar("FROM DaROD.MSGPA50 WHERE Id = " + Id(passagem)) == 1; }

    // A ticket of company 00001 sold at the demo agency, issued by `emitente`.
    BilheteExclusao Passagem(const std::string& modelo = "BPE", const std::string& emitente = "0001",
                     const std::string& sit = "N") {
        BilheteExclusao b;
        b.Modelo = modelo;
        b.Serie = "1";
        // Nine digits starting with 6, which LPAD turns into ten with a leading zero in the table.
        // That is why the voucher message further down is expected to print "0" before this
        // number.
        b.Numero = "6" + Digitos(8);
        // The padding is done in SQL: the model to ten characters and the series to five. Agencia
        // stays '0001' whatever emitente is, so a test that wants a ticket wholly of another
        // agency has to change that column too.
        db->ExecSQL("INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Agencia, CodAgExt, TipoBilh, "
                    "SitBilh, NomePass) VALUES ('00001', '00001', LPAD('" + modelo + "', 10, ' '), LPAD('1', 5, ' '), "
                    "LPAD('" + b.Numero + "', 10, '0'), '0001', '" + emitente + "', '01', '" + sit +
                    "', 'PASSAGEIRO EXCLUSAO')");
        // Must be read straight after the insert on the same connection, before another insert
        // replaces the value. The ticket does not go through dados->Inserir, so its id is kept for
        // TearDown.
        b.Id = int32_t(db->LastInsertId());
        passagens.push_back(b.Id);
        return b;
    }
    // Arguments shared by ExcluirItem and CancelarItemPDV. With item left at 0 the service looks
    // the item up by the ticket; a real id must belong to that ticket or the call is refused.
    json::array Item(const BilheteExclusao& b, int32_t item = 0) {
        return json::array{"1", b.Modelo, b.Serie, "01", b.Numero, item};
    }
    int32_t Venda(int confirmada = 0) {
        return dados->Inserir("VRK.Venda", {{"Confirmada", V(confirmada)}, {"Tipo", V("Venda")},
                                            {"Seccionamento_Id", V(1)}});
    }
    // protocolo and contingencia take effect only together with a chave; without one the row is
    // left as inserted.
    int32_t ItemBPe(int32_t venda, int32_t passagem, const std::string& chave = "", const std::string& protocolo = "",
                    bool contingencia = false) {
        const int32_t id = dados->Inserir("VRK.VendaItemBPe", {{"Venda_Id", V(venda)}, {"MSGPA50_Id", V(passagem)}});
        if (!chave.empty())
            db->ExecSQL("UPDATE VendaItemBPe SET ChaveAcesso = '" + chave + "', Protocolo = '" + protocolo +
                        "', DataHoraContingencia = " + (contingencia ? "NOW()" : "NULL") + " WHERE Id = " + Id(id));
        return id;
    }
    // Types used in this file: 7 from a reservation to the ticket issued from it, 10 from a
    // voucher to its BP-e, 9 from a ticket to its fee voucher, and 3 for a replaced ticket or a
    // voucher tied to another ticket.
    void Vinculo(int32_t principal, int32_t vinculada, int tipo) {
        dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(principal)},
                                               {"Passagem_Id_Vinculada", V(vinculada)}, {"Tipo", V(tipo)}});
    }
    std::string Falha(const std::string& metodo, json::array args) { return Erro(metodo, std::move(args)); }
    // Two fixed digits and 42 generated ones make the 44 of an access key.
    static std::string Chave44() { return "35" + Digitos(42); }

    // originais must be filled before the handler is swapped, since it is the only copy to restore
    // from. consultadas keeps the keys in the order they were asked, repeats included.
    vendasganchos::TEventosBPe originais;
    std::vector<std::string> consultadas;
    std::string autorizada;
    std::vector<int32_t> passagens;
};

// ---- Item removal ---------------------------------------------------------------------------

TEST_F(ExclusaoVendaTest, ItemRemovalTakesTheTicketAndItsDependantsUnlessAgency9999Issued) {
    for (const std::string emitente : {"0001", "9999"}) {
        SCOPED_TRACE(emitente);
        // Both rounds share one fixture, so the keys noted in the first would otherwise count in
        // the second.
        consultadas.clear();
        const BilheteExclusao b = Passagem("BPE", emitente);
        const int32_t venda = Venda();
        const std::string chave = Chave44();
        const int32_t item = ItemBPe(venda, b.Id, chave);
        // The return leg of a paired sale. Removing the outbound item must drop the pairing row
        // and leave this ticket alone.
        const int32_t volta = Passagem().Id;
        dados->Inserir("VRK.PassagemVendaCasada", {{"Passagem_Id_Ida", V(b.Id)}, {"Passagem_Id_Volta", V(volta)}});
        // Two components on one ticket: the cash discount goes with the item, while the toll
        // stays, in both rounds.
        dados->Inserir("VRK.MSGPA50Componente", {{"MSGPA50_Id", V(b.Id)}, {"Tipo", V("Desconto à vista")}});
        dados->Inserir("VRK.MSGPA50Componente", {{"MSGPA50_Id", V(b.Id)}, {"Tipo", V("Pedágio")}});

        ChamarTudo("ExcluirItem", Item(b));  // the item is found in the open sale
        EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id = " + Id(item)), 0);
        EXPECT_EQ(Contar("FROM PassagemVendaCasada WHERE Passagem_Id_Ida = " + Id(b.Id)), 0);
        EXPECT_EQ(Valor("SELECT GROUP_CONCAT(Tipo) FROM MSGPA50Componente WHERE MSGPA50_Id = " + Id(b.Id)), "Pedágio");
        EXPECT_TRUE(Existe(volta));
        if (emitente == "9999") {
            // Kept, and never asked about its BP-e.
            EXPECT_TRUE(Existe(b.Id));
            EXPECT_TRUE(consultadas.empty());
        } else {
            EXPECT_FALSE(Existe(b.Id));
            // Comparing the whole vector shows that the service was asked exactly once, and about
            // this item's key.
            EXPECT_EQ(consultadas, std::vector<std::string>{chave});
        }
    }
}

TEST_F(ExclusaoVendaTest, ItemIssuedFromAnAlpReservationGivesTheReservationBack) {
    // The reservation starts with status "E", so the later "N" is a change made by the removal.
    const BilheteExclusao reserva = Passagem("RESERVA", "0001", "E"), emitida = Passagem();
    Vinculo(reserva.Id, emitida.Id, 7);
    // The row points at the issued ticket. The removal has to point it back at the reservation and
    // not delete it, which is why it is looked up by its own id below.
    const int32_t linha = dados->Inserir("VRK.ALPPassagemReserva", {{"MSGPA50_Id", V(emitida.Id)}});
    // The item's id is passed explicitly here, while the test above leaves it at 0.
    const int32_t item = ItemBPe(Venda(), emitida.Id);
    ChamarTudo("ExcluirItem", Item(emitida, item));
    EXPECT_EQ(Valor("SELECT MSGPA50_Id FROM ALPPassagemReserva WHERE Id = " + Id(linha)), Id(reserva.Id));
    EXPECT_EQ(Valor("SELECT SitBilh FROM DaROD.MSGPA50 WHERE Id = " + Id(reserva.Id)), "N");
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + Id(emitida.Id)), 0);
    EXPECT_FALSE(Existe(emitida.Id));
}

TEST_F(ExclusaoVendaTest, RefusedRemovalsLeaveEverythingInPlace) {
    // An ALP-issued ticket: refused inside the transaction, with the class name after it.
    const BilheteExclusao alp = Passagem();
    const int32_t itemAlp = ItemBPe(Venda(), alp.Id);
    const int32_t alpPassagem = dados->Inserir("VRK.ALPPassagem", {{"ALP_Id", V(0)}});
    dados->Inserir("VRK.ALPPassagemEmitida", {{"ALPPassagem_Id", V(alpPassagem)}, {"MSGPA50_Id", V(alp.Id)}});
    // Compares the start of the message and no more, since the text that follows is a class name
    // the test does not fix.
    EXPECT_EQ(Falha("ExcluirItem", Item(alp)).rfind(
                  "ExcluirItem - Não é possível excluir uma passagem com ALP/WEB/TELEVENDA emitida! ", 0),
              0u);
    EXPECT_TRUE(Existe(alp.Id));
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id = " + Id(itemAlp)), 1);

    // An authorised BP-e, as the service answers, before anything is written.
    const BilheteExclusao bpe = Passagem();
    // From here on the replaced status query answers true for this key, which makes the BP-e below
    // count as authorised.
    autorizada = Chave44();
    const int32_t itemBPe = ItemBPe(Venda(), bpe.Id, autorizada);
    for (const char* metodo : {"ExcluirItem", "CancelarItemPDV"}) {
        SCOPED_TRACE(metodo);
        // Both methods refuse for the same reason but with different wording. The name is compared
        // through std::string because comparing two char pointers would compare addresses.
        EXPECT_EQ(Falha(metodo, Item(bpe)),
                  std::string(metodo == std::string("ExcluirItem")
                                  ? "A Passagem a ser excluída já existe uma emissão de BP-e"
                                  : "A Passagem a ser cancelada já possui uma emissão de BP-e") +
                      "\r\nChave de acesso: " + autorizada);
        EXPECT_TRUE(Existe(bpe.Id));
        EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id = " + Id(itemBPe)), 1);
    }

    // A voucher whose BP-e was issued (type-10 link) stays at the point of sale.
    const BilheteExclusao voucher = Passagem("VOUCHER"), emitido = Passagem();
    Vinculo(voucher.Id, emitido.Id, 10);
    // The message names the issued BP-e and not the voucher, with its number as stored: ten digits
    // with a leading zero.
    EXPECT_EQ(Falha("CancelarItemPDV", Item(voucher)),
              "Já existe um BP-e emitido para este voucher: 00001 / BPE / 1 / 0" + emitido.Numero);
    EXPECT_TRUE(Existe(voucher.Id));

    // Another agency's ticket: issued there.
    const BilheteExclusao alheia = Passagem("BPE", "0120");
    // Passagem has set CodAgExt to 0120 already; with Agencia changed as well, neither column
    // names the operator's agency.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET Agencia = '0120' WHERE Id = " + Id(alheia.Id));
    EXPECT_EQ(Falha("CancelarItemPDV", Item(alheia)), "Operação recusada: a venda pertence a outro seccionamento.");
    EXPECT_TRUE(Existe(alheia.Id));
}

// Removals name rows by id: each is refused, with everything left in place, when the row is
// not the operator's or cannot be told to be (no agency recorded). Beside each, the flow it
// keeps: the operator's own ticket, item and discount go.
TEST_F(ExclusaoVendaTest, RemovalsKeepToTheOperatorsRows) {
    const std::string recusa = "Operação recusada: a venda pertence a outro seccionamento.";
    // Items: a ticket of no agency and in no sale; the operator's ticket naming another
    // sale's item.
    const BilheteExclusao semDono = Passagem();
    // With both agency columns null, and no sale that could show an owner, the ticket cannot be
    // matched to the operator and the removal must be refused.
    db->ExecSQL("UPDATE DaROD.MSGPA50 SET CodAgExt = NULL, Agencia = NULL WHERE Id = " + Id(semDono.Id));
    for (const char* metodo : {"ExcluirItem", "CancelarItemPDV"}) {
        SCOPED_TRACE(metodo);
        EXPECT_EQ(Falha(metodo, Item(semDono)), recusa);
        EXPECT_TRUE(Existe(semDono.Id));
    }
    const BilheteExclusao alheia = Passagem("BPE", "0120");
    const int32_t vendaAlheia = dados->Inserir("VRK.Venda", {{"Confirmada", V(0)}, {"Tipo", V("Venda")},
                                                             {"Seccionamento_Id", V(2)}});
    const int32_t itemAlheio = ItemBPe(vendaAlheia, alheia.Id);
    const BilheteExclusao propria = Passagem();
    const int32_t itemProprio = ItemBPe(Venda(), propria.Id);
    // The ticket is the operator's, but the item id belongs to a sale of agency 2. Accepting the
    // pair would delete someone else's item under cover of an own ticket.
    EXPECT_EQ(Falha("ExcluirItem", Item(propria, itemAlheio)),
              "O item informado não pertence à passagem: " + Id(itemAlheio) + ".");
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id IN (" + Id(itemAlheio) + ", " + Id(itemProprio) + ")"), 2);
    EXPECT_TRUE(Existe(alheia.Id));
    EXPECT_TRUE(Existe(propria.Id));
    // The same ticket with its own item is accepted, so the refusal above came from the item id
    // and nothing else.
    ChamarTudo("ExcluirItem", Item(propria, itemProprio));
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id = " + Id(itemProprio)), 0);
    EXPECT_FALSE(Existe(propria.Id));
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id = " + Id(itemAlheio)), 1);

    // Discounts: of another agency's ticket, of a ticket that cannot be found, and the
    // operator's own one named with another agency's ticket in its history entry.
    const int32_t desconto = dados->Inserir("DaROD.Desconto", {{"Nome", V("Teste exclusão dono")}});
    // A discount item names its ticket by company, model, series and number, not by row id, so its
    // owner has to be found through those. DataCaixa stays null to keep the closed-in-cash refusal
    // out of these cases.
    auto item = [&](const std::string& numero) {
        return dados->Inserir("DaROD.DescontoItem",
                              {{"Desconto_Id", V(desconto)}, {"Empresa", V("00001")}, {"Modelo", V("BPE")},
                               {"Serie", V("1")}, {"Bilhete", V(numero)}, {"Tipo", V("Desconto")},
                               {"DataCaixa", horariostest::Nulo()}});
    };
    const BilheteExclusao minha = Passagem();
    // The history entry carries a ticket id of its own, separate from the ticket the discount item
    // points at. The third refusal below uses that to make the two disagree.
    auto historico = [](int32_t passagem) {
        return json::object{{"type", "uClassHistoricoPassagem.THistoricoPassagem"},
                            {"fields", json::object{{"Passagem_Id", passagem},
                                                    {"Operacao", "Exclusão de desconto"},
                                                    {"Seccionamento_Codigo", "0001"},
                                                    {"Usuario_CodigoSAT", "3001"}}}};
    };
    // The middle number starts with 9, while the tickets of this fixture start with 6, so it
    // matches none of them.
    const int32_t deOutra = item(alheia.Numero), semPassagem = item("9" + Digitos(8)), meu = item(minha.Numero);
    const std::string prefixo = "Erro ao excluir desconto item: ";
    EXPECT_EQ(Falha("ExcluirDescontoItem", {deOutra, historico(alheia.Id)}), prefixo + recusa);
    EXPECT_EQ(Falha("ExcluirDescontoItem", {semPassagem, historico(minha.Id)}), prefixo + recusa);
    // The discount is the operator's own, yet the history would be written on another agency's
    // ticket, so the call as a whole is refused.
    EXPECT_EQ(Falha("ExcluirDescontoItem", {meu, historico(alheia.Id)}), prefixo + recusa);
    // The three refused calls left the three rows in place. The accepted one below takes the count
    // to 2.
    EXPECT_EQ(Contar("FROM DaRod.DescontoItem WHERE Desconto_Id = " + Id(desconto)), 3);
    ChamarTudo("ExcluirDescontoItem", {meu, historico(minha.Id)});
    EXPECT_EQ(Contar("FROM DaRod.DescontoItem WHERE Id = " + Id(meu)), 0);
    EXPECT_EQ(Contar("FROM DaRod.DescontoItem WHERE Desconto_Id = " + Id(desconto)), 2);
    // The delete finds the history rows by joining the ticket, so the ticket must still exist when
    // it runs. It is queued here, ahead of the ticket delete that TearDown adds.
    Limpeza.push_back("DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                      "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + Id(minha.Id));
}

// The voucher is the linked side of a type 3 link here, so it can go. In the refusal above it was
// the principal of a type 10 link to an issued BP-e, which keeps it.
TEST_F(ExclusaoVendaTest, PointOfSaleRemovalFreesTheVoucherTicketAndItsLinks) {
    const BilheteExclusao principal = Passagem("BPE", "0001", "S"), voucher = Passagem("VOUCHER");
    Vinculo(principal.Id, voucher.Id, 3);
    ChamarTudo("CancelarItemPDV", Item(voucher));
    EXPECT_FALSE(Existe(voucher.Id));
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + Id(voucher.Id)), 0);
    EXPECT_TRUE(Existe(principal.Id));
}

// ---- Sale removal ---------------------------------------------------------------------------

TEST_F(ExclusaoVendaTest, SaleWithAnIssuedBPeIsKeptOtherwiseItGoesWithItsSideRows) {
    // The expected message also decides the rest of the case: an empty one means that the sale is
    // gone, and other text means that it was kept with all its side rows.
    struct Caso {
        const char* nome;
        std::string protocolo;
        bool contingencia;
        const char* mensagem;  // empty: removed
    };
    // A protocol marks the BP-e as issued, and so does a contingency time without a protocol. The
    // third case has an access key and neither of the two, which shows that a key alone does not
    // hold the sale back.
    const std::vector<Caso> casos{
        {"autorizado", "1" + Digitos(14), false,
         "O BP-e referênte a este bilhete já foi emitido, consulte os detalhes da passagem e realize a impressão."},
        {"contingência", "", true,
         "O BP-e referênte a este bilhete foi emitido em contingência, consulte os detalhes da passagem e realize a "
         "impressão."},
        {"não emitido", "", false, ""}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        const BilheteExclusao b = Passagem(), antiga = Passagem();
        const int32_t venda = Venda();
        ItemBPe(venda, b.Id, Chave44(), c.protocolo, c.contingencia);
        // The side rows form a chain: the link joins the old ticket to the new one, and
        // VendaSubstituicao names that link and the sale. A removal has to take both.
        const int32_t vinculo = dados->Inserir("VRK.PassagemVinculo", {{"Passagem_Id_Principal", V(antiga.Id)},
                                                                       {"Passagem_Id_Vinculada", V(b.Id)},
                                                                       {"Tipo", V(3)}});
        dados->Inserir("VRK.VendaSubstituicao", {{"PassagemVinculo_Id", V(vinculo)}, {"Venda_Id", V(venda)}});
        dados->Inserir("VRK.VendaTransacaoAntiFraude", {{"Venda_Id", V(venda)}, {"eStatus", V("APA")}});
        const auto r = ChamarTudo("ExcluirVenda_v2", {venda});
        EXPECT_EQ(r.Result.as_bool(), std::string(c.mensagem).empty());
        // The message comes back as an output parameter beside the boolean result, and it is an
        // empty text on success.
        EXPECT_EQ(r.Out, (json::array{c.mensagem}));
        // The same count is expected from the five tables, 0 after a removal and 1 after a
        // refusal, so a partial removal fails whichever way it goes.
        const int resta = std::string(c.mensagem).empty() ? 0 : 1;
        for (const std::string& sql :
             {"FROM Venda WHERE Id = " + Id(venda), "FROM VendaItemBPe WHERE Venda_Id = " + Id(venda),
              "FROM VendaSubstituicao WHERE Venda_Id = " + Id(venda), "FROM PassagemVinculo WHERE Id = " + Id(vinculo),
              "FROM VendaTransacaoAntiFraude WHERE Venda_Id = " + Id(venda)})
            EXPECT_EQ(Contar(sql), resta) << sql;
        // The tickets themselves stay.
        EXPECT_TRUE(Existe(b.Id));
    }
    // The older member removes whatever the sale holds.
    const int32_t venda = Venda(1);
    // An item with a protocol, in a confirmed sale: ExcluirVenda_v2 refuses an item like this one,
    // and ExcluirVenda is expected to remove the sale.
    ItemBPe(venda, Passagem().Id, Chave44(), "1" + Digitos(14));
    EXPECT_TRUE(Chamar("ExcluirVenda", {venda}).as_bool());
    EXPECT_EQ(Contar("FROM Venda WHERE Id = " + Id(venda)), 0);
}

TEST_F(ExclusaoVendaTest, DiscountClosedInCashIsNotRemoved) {
    const BilheteExclusao b = Passagem();
    const int32_t desconto = dados->Inserir("DaROD.Desconto", {{"Nome", V("Teste exclusão")}});
    auto item = [&](bool fechado) {
        return dados->Inserir("DaROD.DescontoItem",
                              {{"Desconto_Id", V(desconto)}, {"Empresa", V("00001")}, {"Modelo", V("BPE")},
                               {"Serie", V("1")}, {"Bilhete", V(b.Numero)}, {"Tipo", V("Desconto")},
                               {"DataCaixa", fechado ? V("2027-01-10") : horariostest::Nulo()}});
    };
    // Both items belong to the same ticket and the same discount and differ in DataCaixa alone, so
    // the cash date is what separates refusal from removal.
    const int32_t fechado = item(true), aberto = item(false);
    const json::object historico{{"type", "uClassHistoricoPassagem.THistoricoPassagem"},
                                 {"fields", json::object{{"Passagem_Id", b.Id},
                                                         {"Operacao", "Exclusão de desconto"},
                                                         {"Seccionamento_Codigo", "0001"},
                                                         {"Usuario_CodigoSAT", "3001"}}}};
    EXPECT_EQ(Falha("ExcluirDescontoItem", {fechado, historico}),
              "Erro ao excluir desconto item: Este registro já está vinculado ao caixa.");
    EXPECT_EQ(Contar("FROM DaRod.DescontoItem WHERE Id = " + Id(fechado)), 1);
    ChamarTudo("ExcluirDescontoItem", {aberto, historico});
    EXPECT_EQ(Contar("FROM DaRod.DescontoItem WHERE Id = " + Id(aberto)), 0);
    // Repeating the removal finds no row and is reported as an error, not passed over as already
    // done.
    EXPECT_EQ(Falha("ExcluirDescontoItem", {aberto, historico}),
              "Erro ao excluir desconto item: Nenhum registro encontrado.");
    Limpeza.push_back("DELETE h FROM DaROD.MSATA63 h JOIN DaROD.MSGPA50 p ON p.Codigo = h.cCodigo AND p.Modelo = "
                      "h.cMod AND p.Serie = h.cSerie AND p.Bilhete = h.cBilhet WHERE p.Id = " + Id(b.Id));
}

TEST_F(ExclusaoVendaTest, FeeVoucherGoesWithItsLinkAndItem) {
    const BilheteExclusao b = Passagem(), taxa = Passagem("VOUCHER"), sem = Passagem();
    // The call below is given the main ticket's id, so the fee voucher has to be found through
    // this type 9 link. Its item and the link go with it, and the main ticket stays.
    Vinculo(b.Id, taxa.Id, 9);
    const int32_t item = ItemBPe(Venda(), taxa.Id);
    ChamarTudo("ExcluirTaxaRemarcacao", {b.Id});
    EXPECT_FALSE(Existe(taxa.Id));
    EXPECT_EQ(Contar("FROM VendaItemBPe WHERE Id = " + Id(item)), 0);
    EXPECT_EQ(Contar("FROM PassagemVinculo WHERE Passagem_Id_Vinculada = " + Id(taxa.Id)), 0);
    ChamarTudo("ExcluirTaxaRemarcacao", {sem.Id});  // nothing to remove
    EXPECT_TRUE(Existe(b.Id));
}

}  // namespace
