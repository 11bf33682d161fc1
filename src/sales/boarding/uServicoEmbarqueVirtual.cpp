// uServicoEmbarqueVirtual: the boarding codes of a ticket (see uServicoEmbarqueVirtual.h).
#include "sales/boarding/uServicoEmbarqueVirtual.h"

#include <cmath>
#include <string>
#include <vector>

#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/DateTime.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/net/HttpClient.h"
#include "platform/packet/DataPacket.h"
#include "sales/boarding/uRespostaEmbarque.h"
#include "base/uTipo_Passagem.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

// Attempts in QRCode are counted from 1, so the sixth failure is the last and ends the call with
// false.
constexpr int kTentativasQRCode = 6;
// Bounds the stock loop of ImprimirTaxaVirtual. After ten links lost to other sessions, the print
// goes on to the virtual fee instead of looping for as long as others keep winning.
constexpr int kTentativasTicketEstoque = 10;

// Goes out in Erro when the credit search finds no row, or finds only a credit already marked as
// used.
const char* const kMsgSemCreditos =
    "Agência não possui créditos da taxa de embarque!\r\nUse a contingência manual da taxa de embarque.";

// Compares the whole code, not a part of it, and does not trim: the caller must pass the kind just
// as the lists write it, with its leading zero.
bool TipoEm(const std::string& tipo, std::initializer_list<const char*> tipos) {
    for (const char* t : tipos)
        if (platform::SameText(tipo, t)) return true;
    return false;
}

// The credit taken by another session between our read and our update: the attempt
// starts again and reads the batches anew.
class ECreditoTomado : public platform::Exception {
public:
    // Thrown and caught inside QRCode itself. Throwing, rather than returning, leaves the
    // attempt's transaction without a Commit before the next attempt begins.
    ECreditoTomado() : platform::Exception("Crédito da taxa de embarque tomado por outra sessão.", "ECreditoTomado") {}
};

// A table without rows is still packed, so a caller of ImprimirTaxaVirtual gets the columns with
// zero rows, not an empty Variant, when there is nothing to print.
platform::Variant Pacote(platform::MemTable& t) {
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

}  // namespace

// ---- Turnstile code ----

bool TServicoEmbarqueVirtual::ValidarEmbarqueCatracaCuritiba(int32_t pPassagem_id) {
    // The switch is read first, so hosts without the turnstile run no query here.
    if (!ParametroGlobal().AsBoolean("HabilitarQRCodeCatracaCuritiba")) return false;
    platform::Query q(Gravacao());
    // The installation code belongs to the boarding agency (codEmb), not to the ticket's origin.
    // The inner join drops a ticket whose agency is not registered, and such a ticket counts as
    // not boarding at a turnstile.
    q.SetSQL("SELECT seccionamento.CodigoInstalacaoANTT FROM darod.msgpa50 "
             "JOIN seccionamento ON seccionamento.codigo = msgpa50.codEmb WHERE msgpa50.id = :Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_id);
    q.Open();
    if (q.IsEmpty()) return false;
    const std::string codigo = platform::Trim(q.Fields(0).AsString());
    // A blank code must stop here: an empty item in the list, as between two commas in a row,
    // would otherwise compare equal to it.
    if (codigo.empty()) return false;
    // Both sides are trimmed, so a list written as "101, 205" still matches the code 205.
    for (const std::string& item :
         platform::SplitString(ParametroGlobal().AsString("ListaCodigoInstalacaoANTTCatracaCuritiba"), ","))
        if (platform::SameText(platform::Trim(item), codigo)) return true;
    return false;
}

// Goes from company code to company id, and from the id to the turnstile code. There are three
// outcomes: an unknown company or a failed query throws, a company without an active turnstile row
// gives an empty string, and otherwise the code is built. With turnstile code 37, kind "08" gives
// "99900370" and kind "01" gives "99900371".
std::string TServicoEmbarqueVirtual::GerarQRCodeCuritiba(const std::string& pEmpresa, const std::string& pTipoBilh) {
    int32_t empresa = 0;
    try {
        platform::Query q(Gravacao());
        q.SetSQL("SELECT id FROM pessoaEmpresa WHERE codigo = :codigo");
        q.ParamByName("codigo").SetAsString(pEmpresa);
        q.Open();
        // A negative id marks "no such company". It is tested after the try block, so that its
        // message is not wrapped in the one for a failed query.
        if (!q.IsEmpty()) empresa = q.Fields(0).AsInteger();
        else empresa = -1;
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Falha ao consultar codigo da empresa.\r") + platform::MessageOf(e));
    }
    if (empresa < 0)
        throw platform::Exception("Não existe código cadastrado para catraca, para a empresa:  " + pEmpresa +
                                  "\rTabela: PessoaEmpresaCatracaCuritiba");
    std::string catraca;
    try {
        // LPAD fixes the turnstile part at four characters, which keeps the last digit in the same
        // place for each company. With several active rows the lowest Id wins, so the same company
        // keeps getting the same code.
        platform::Query q(Gravacao());
        q.SetSQL("SELECT LPAD(CatracaEmpresaCodigo, 4, \"0\") FROM PessoaEmpresaCatracaCuritiba "
                 "WHERE PessoaEmpresa_Id = :Id AND Ativo = 1 ORDER BY Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(empresa);
        q.Open();
        if (q.IsEmpty()) return {};
        catraca = q.Fields(0).AsString();
    } catch (const std::exception& e) {
        throw platform::Exception(std::string("Falha ao consultar codigo da catraca.\r") + platform::MessageOf(e));
    }
    // These kinds end the code in "0". This list is separate from the parameter
    // EmbarqueEletronicoGratuidades that QRCode uses for the fee, so a change to one does not
    // reach the other.
    const bool gratuidade = TipoEm(pTipoBilh, {"08", "11", "06", "05", "09", "16", "26", "17"});
    return "999" + catraca + (gratuidade ? "0" : "1");
}

// ---- Stock boarding tickets ----

bool TServicoEmbarqueVirtual::ValidarTicketEmbarque(const std::string& pAgencia, int32_t iPassagem_Id,
                                               std::string& pTicket, bool& eQRCode,
                                               int32_t& iTicketEmbarqueEstoque_Id) {
    // The outputs are cleared before the query, so a false result never leaves the caller with the
    // ticket of an earlier call.
    pTicket.clear();
    eQRCode = false;
    iTicketEmbarqueEstoque_Id = 0;
    // This read takes no lock and reserves nothing. It only proposes a stock ticket; the caller
    // has to win it with VincularTicketEmbarqueEstoque before printing it.
    platform::Query q(Gravacao());
    // The ticket's own stock ticket comes first: what was printed for it stays its code.
    q.SetSQL("SELECT TicketEmbarqueEstoque.Id, TicketEmbarqueEstoque.Ticket, "
             "IF(TicketEmbarque.TipoImpressao = 0, \"Código de barra\", \"QR Code\") AS TipoImpressao "
             "FROM TicketEmbarqueEstoque "
             "JOIN TicketEmbarque ON TicketEmbarque.Id = TicketEmbarqueEstoque.TicketEmbarque_Id "
             "JOIN Seccionamento ON Seccionamento.Id = TicketEmbarque.Seccionamento_Id_Embarque "
             "WHERE TicketEmbarque.Confirmado = 1 AND Seccionamento.Codigo = :Agencia "
             "AND (TicketEmbarqueEstoque.Passagem_Id IS NULL OR TicketEmbarqueEstoque.Passagem_Id = :Passagem_Id) "
             "ORDER BY (TicketEmbarqueEstoque.Passagem_Id IS NOT NULL) DESC, TicketEmbarqueEstoque.Id DESC LIMIT 1");
    // The first sort key is 1 for a row already linked to this ticket and 0 for a free one. With
    // free rows 40 and 41 and row 12 linked to the ticket, 12 is returned; without the link it is
    // 41, the highest Id.
    q.ParamByName("Agencia").SetAsString(pAgencia);
    q.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
    q.Open();
    if (q.IsEmpty()) return false;
    iTicketEmbarqueEstoque_Id = q.FieldByName("Id").AsInteger();
    pTicket = q.FieldByName("Ticket").AsString();
    // The text compared here is produced by the IF in the query above, so the two literals must
    // change together. There, 0 means bar code and any other value, null included, means QR Code.
    eQRCode = q.FieldByName("TipoImpressao").AsString() == "QR Code";
    return true;
}

// Looks first for what the ticket already holds and writes only when it holds nothing. This makes
// a repeated call for the same pair harmless, so a reprint can go through the same path as a first
// print.
bool TServicoEmbarqueVirtual::VincularTicketEmbarqueEstoque(int32_t iTicketEmbarqueEstoque_Id, int32_t iPassagem_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // tied only while free; a ticket keeps its first
    try {
        platform::Query v(Gravacao());
        v.SetSQL("SELECT Id FROM TicketEmbarqueEstoque WHERE Passagem_Id = :Passagem_Id ORDER BY Id LIMIT 1");
        v.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
        v.Open();
        // The ticket already holds a stock ticket: true if it is the one asked for, false if it is
        // another. Neither case writes, so a ticket does not collect a second one.
        if (!v.IsEmpty()) return v.Fields(0).AsInteger() == iTicketEmbarqueEstoque_Id;
        platform::Query u(Gravacao());
        // "Passagem_Id IS NULL" is what decides a race. If two sessions both read row 41 as free,
        // the first update links it; the second then matches no row, and the zero count below
        // becomes false.
        u.SetSQL("UPDATE TicketEmbarqueEstoque SET Passagem_Id = :Passagem_Id WHERE Id = :Id AND Passagem_Id IS NULL");
        u.ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
        u.ParamByName("Id").SetAsInteger(iTicketEmbarqueEstoque_Id);
        return u.ExecSQL() > 0;
    } catch (const std::exception& e) {
        throw platform::Exception("Erro ao atualizar Ticket embarque estoque: " + platform::MessageOf(e));
    }
}

// ---- Virtual boarding fee ----

bool TServicoEmbarqueVirtual::QRCode(const std::string& pEmpresa, const std::string& pAgencia,
                                const std::string& pOrgaoRegulador, double pDistancia, int32_t pPassagem_Id,
                                TRespostaEmbarqueVirtual& RespostaEmbarque) {
    // Works through its answers in a fixed order: the turnstile code, a fee already held, the
    // refusals, and last a new credit. Only the last one writes to the credit tables, so the
    // earlier steps can be repeated at no cost to the agency's stock.
    platform::Connection* c = Gravacao();
    // The fee tables are searched by two characters of the company code, the fourth and fifth:
    // "00012" becomes "12". The full pEmpresa is still needed for the turnstile lookup below.
    const std::string empresa = platform::CharSubstr(pEmpresa, 3, 2);

    const bool emiteGratuidades = ParametroGlobal().AsBoolean("EmiteEmbarqueEletronicoGratuidades");
    std::string tipoBilh, situacao;
    platform::Currency taxaEmb;
    bool existe = false;
    {
        platform::Query q(c);
        q.SetSQL("SELECT TipoBilh, TaxaEmb, TRIM(IFNULL(SitBilh, '')) AS SitBilh FROM darod.msgpa50 WHERE id = :Id");
        platform::escritas::Verificado(platform::rpc::rule::State);  // a cancelled or refunded ticket takes no new credit
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        // Only remembered here; the refusal for a missing ticket comes further down, just before a
        // credit would be taken.
        existe = !q.IsEmpty();
        if (existe) {
            tipoBilh = q.FieldByName("TipoBilh").AsString();
            taxaEmb = q.FieldByName("TaxaEmb").AsCurrency();
            situacao = q.FieldByName("SitBilh").AsString();
        }
    }
    // Picks which tariffs the credit search may use, through tipo_tarifa.gratuidade. It stays 0
    // while the parameter is off.
    int gratuidade = 0;
    if (emiteGratuidades) {
        const std::string tipo = platform::UpperCase(platform::Trim(tipoBilh));
        const std::string lista = platform::UpperCase(ParametroGlobal().AsString("EmbarqueEletronicoGratuidades"));
        // Both conditions are needed. With "05" in the list, a ticket of kind "05" and a fee of
        // 0.00 searches the free tariffs, while the same kind with a fee of 3.50 searches the
        // ordinary ones. Both texts are in upper case so that letter case does not matter.
        if (lista.find(tipo) != std::string::npos && taxaEmb == platform::Currency()) gratuidade = 1;
    }

    // Comes before the fee lookup, so a ticket boarding at a turnstile uses up no credit.
    if (ValidarEmbarqueCatracaCuritiba(pPassagem_Id)) {
        try {
            RespostaEmbarque.Bilhete = GerarQRCodeCuritiba(pEmpresa, tipoBilh);
        } catch (const std::exception& e) {
            RespostaEmbarque.Erro = platform::MessageOf(e);
        }
        RespostaEmbarque.TarifaDescricao.clear();
        RespostaEmbarque.Ok = true;
        return true;
    }

    // A BP-e issued for a voucher carries the voucher's fee.
    int32_t passagem = pPassagem_Id;
    {
        // From here on "passagem" is the id that owns the fee: the voucher if there is a valid
        // link, the newest one winning, else the ticket itself. Kind, fee value and situation read
        // earlier still belong to pPassagem_Id. The lookup and the insert below must use the same
        // id, or a second call would not find the fee and would take another credit.
        platform::Query q(c);
        q.SetSQL("SELECT PassagemVinculo.Passagem_Id_Principal FROM PassagemVinculo "
                 "JOIN darod.msgpa50 Principal ON Principal.Id = PassagemVinculo.Passagem_Id_Principal "
                 "WHERE PassagemVinculo.Passagem_Id_Vinculada = :Id AND PassagemVinculo.Tipo = 10 "
                 "AND TRIM(Principal.Modelo) = \"VOUCHER\" AND Principal.SitBilh = \"E\" "
                 "ORDER BY PassagemVinculo.Id DESC LIMIT 1");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.Open();
        if (!q.IsEmpty()) passagem = q.Fields(0).AsInteger();
    }

    {
        // This lookup makes the call repeatable: a reprint returns the number taken the first
        // time. It does not filter by status, and the lowest id wins, so a row added by
        // CancelarTaxaVirtual does not hide the original.
        platform::Query q(c);
        q.SetSQL("SELECT bilhete.numero, tipo_tarifa.nome FROM embarque_eletronico.embarque "
                 "JOIN embarque_eletronico.bilhete ON bilhete.id = embarque.id_bilhete "
                 "JOIN embarque_eletronico.taxa ON taxa.id = embarque.id_taxa "
                 "JOIN embarque_eletronico.tipo_tarifa ON tipo_tarifa.id = taxa.id_tipo_tarifa "
                 "WHERE embarque.id_passagem = :Id ORDER BY embarque.id");
        q.ParamByName("Id").SetAsInteger(passagem);
        q.Open();
        if (!q.IsEmpty()) {
            RespostaEmbarque.Bilhete = q.Fields(0).AsString();
            RespostaEmbarque.TarifaDescricao = q.Fields(1).AsString();
            RespostaEmbarque.Ok = true;
            return true;
        }
    }

    // A cancelled or refunded ticket boards no more: it takes no credit of the stock (one it
    // took before is still shown above).
    if (platform::SameText(situacao, "C") || platform::SameText(situacao, "D")) {
        RespostaEmbarque.Ok = false;
        RespostaEmbarque.Erro = "Passagem cancelada ou devolvida.";
        return false;
    }
    // A credit taken for an id that names no ticket is lost to the agency's stock, and the
    // ticket that later takes the id would board on it.
    if (!existe) {
        RespostaEmbarque.Ok = false;
        RespostaEmbarque.Erro = "Operação recusada: a passagem informada não existe.";
        return false;
    }

    // Fees are registered by locality, not by agency, so the agency is translated to its IBGE
    // code. Without one no fee can match, and the call ends before any credit is touched.
    std::string ibge;
    {
        platform::Query q(c);
        q.SetSQL("SELECT Localidade.CodigoIBGE FROM Seccionamento "
                 "JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id WHERE Seccionamento.Codigo = :Codigo");
        q.ParamByName("Codigo").SetAsString(pAgencia);
        q.Open();
        if (!q.IsEmpty()) ibge = platform::Trim(q.Fields(0).AsString());
    }
    if (ibge.empty()) return false;

    // Must be read before the transaction below is opened, since afterwards the connection would
    // be in a transaction in either case and the caller's could not be told apart.
    const bool dentroDeTransacao = c->InTransaction();
    // The loop has no condition of its own: it ends by a return after the commit, or in the
    // handler by a rethrow or the attempt limit.
    for (int tentativa = 1;; ++tentativa) {
        try {
            // Declared inside the try so that it is destroyed before the handler runs. Each
            // attempt thus starts with a transaction of its own.
            platform::Transaction t(*c);
            // The locking read waits for a session that holds the same batch and then sees
            // what it took; the update below is the guard when the read raced anyway.
            platform::Query q(c);
            // Takes the smallest distance band that covers the trip: for 120 km and fees of 100,
            // 150 and 300 km, the first is excluded and 150 is chosen. Within a band unused
            // credits sort before used ones, then by id, so sessions ask for the same row and
            // queue on its lock.
            q.SetSQL("SELECT bilhete.id AS id_bilhete, lote.id_taxa, bilhete.numero, tipo_tarifa.nome AS tipo_tarifa, "
                     "bilhete.usado FROM embarque_eletronico.bilhete "
                     "JOIN embarque_eletronico.lote ON lote.id = bilhete.id_lote "
                     "JOIN embarque_eletronico.taxa ON taxa.id = lote.id_taxa "
                     "JOIN embarque_eletronico.tipo_tarifa ON tipo_tarifa.id = taxa.id_tipo_tarifa "
                     "WHERE taxa.empresa = :Empresa AND taxa.localidade = :Localidade AND taxa.km >= :Distancia "
                     "AND tipo_tarifa.gratuidade = :Gratuidade AND taxa.orgao_regulador = :Orgao "
                     "AND NOT EXISTS(SELECT * FROM embarque_eletronico.embarque "
                     "  WHERE embarque.id_bilhete = bilhete.id AND embarque.status = \"Normal\") "
                     "ORDER BY taxa.km, bilhete.usado, bilhete.id LIMIT 1 FOR UPDATE");
            q.ParamByName("Empresa").SetAsString(empresa);
            q.ParamByName("Localidade").SetAsString(ibge);
            q.ParamByName("Distancia").SetAsFloat(pDistancia);
            q.ParamByName("Gratuidade").SetAsInteger(gratuidade);
            q.ParamByName("Orgao").SetAsString(pOrgaoRegulador);
            q.Open();
            bool resultado;
            // The query does not exclude used credits. As unused ones sort first within a band, a
            // used row at the top means that band has none left. This is an answer, not an error,
            // so it is committed and returned without another attempt.
            if (q.IsEmpty() || q.FieldByName("usado").AsInteger() == 1) {
                RespostaEmbarque.Ok = false;
                RespostaEmbarque.Erro = kMsgSemCreditos;
                resultado = false;
            } else {
                const int32_t idBilhete = q.FieldByName("id_bilhete").AsInteger();
                platform::Query u(c);
                u.SetSQL("UPDATE embarque_eletronico.bilhete SET usado = 1 WHERE id = :id_bilhete AND usado = 0");
                u.ParamByName("id_bilhete").SetAsInteger(idBilhete);
                // No row changed means the credit was used between the read and this update. The
                // exception lands in the handler below, which logs it and lets the next attempt
                // search again.
                if (u.ExecSQL() == 0) throw ECreditoTomado();
                // Must stay in the same transaction as the update above. Committed apart, a
                // failure between them would leave a credit marked as used with no ticket holding
                // it.
                platform::Query i(c);
                i.SetSQL("INSERT INTO embarque_eletronico.embarque (id_bilhete, id_taxa, id_passagem) "
                         "VALUES (:id_bilhete, :id_taxa, :id_passagem)");
                i.ParamByName("id_bilhete").SetAsInteger(idBilhete);
                i.ParamByName("id_taxa").SetAsInteger(q.FieldByName("id_taxa").AsInteger());
                i.ParamByName("id_passagem").SetAsInteger(passagem);
                i.ExecSQL();
                RespostaEmbarque.Bilhete = q.FieldByName("numero").AsString();
                RespostaEmbarque.TarifaDescricao = q.FieldByName("tipo_tarifa").AsString();
                RespostaEmbarque.Ok = true;
                resultado = true;
            }
            t.Commit();
            return resultado;
        } catch (const std::exception& e) {
            // Without a caller's transaction these two errors are simply retried. Inside one, a
            // retry could store the credit while the caller's earlier writes are lost. Other
            // errors are retried in both cases.
            if (dentroDeTransacao && (platform::IsDeadlock(e) || platform::IsConnectionLost(e))) throw;
            VelumarServidor->InserirLog("QRCode: tentativa " + std::to_string(tentativa) + " de " +
                                        std::to_string(kTentativasQRCode) + " falhou: " + platform::MessageOf(e));
            if (tentativa >= kTentativasQRCode) return false;
        }
    }
}

// Cancelling adds a row and changes none. The credit's "usado" mark and its "Normal" row both
// stay, so the search in QRCode does not offer the same number to another ticket.
bool TServicoEmbarqueVirtual::CancelarTaxaVirtual(int32_t pPassagem_Id) {
    platform::escritas::Verificado(platform::rpc::rule::State);  // a fee is cancelled once: the insert is guarded
    try {
        platform::Query q(Gravacao());
        // Copies the ticket's first "Normal" row with the new status. A ticket that holds no fee
        // selects nothing and inserts nothing; the result is still true, which tells that the
        // statement ran and not that a row was added.
        q.SetSQL("INSERT INTO embarque_eletronico.embarque (id_bilhete, id_taxa, id_passagem, status) "
                 "SELECT id_bilhete, id_taxa, id_passagem, \"Cancelado\" FROM embarque_eletronico.embarque "
                 "WHERE id_passagem = :Id AND status = \"Normal\" "
                 "AND NOT EXISTS(SELECT * FROM embarque_eletronico.embarque c "
                 "  WHERE c.id_passagem = :Id AND c.status = \"Cancelado\") "
                 "ORDER BY id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(pPassagem_Id);
        q.ExecSQL();
    } catch (const std::exception& e) {
        throw platform::Exception("Problemas ao cancelar taxa virtual: " + platform::MessageOf(e));
    }
    return true;
}

// ---- Print data ----

TServicoEmbarqueVirtual::Variant TServicoEmbarqueVirtual::ImprimirTaxaVirtual(const std::string& pCodigo,
                                                                    const std::string& pModelo,
                                                                    const std::string& pSerie,
                                                                    const std::string& pBilhete) {
    // Tries the sources in order: turnstile, stock ticket, virtual fee. The first that applies
    // fills the single row, and the order keeps a later source from being spent on a ticket that
    // an earlier one serves. If none applies, the table goes back without rows.
    platform::MemTable cds;
    // These sizes are the limits used by the CharSubstr cuts further down (50 and 1000), so a size
    // and its cut must change together.
    cds.AddFieldDef("QRCode_TaxaVirtual", platform::FieldType::String, 50);
    cds.AddFieldDef("QRCode_Erro", platform::FieldType::String, 1000);
    cds.AddFieldDef("QRCode_DescricaoTaxa", platform::FieldType::String, 50);
    cds.AddFieldDef("EmpresaEmitente_NomeUsual", platform::FieldType::String, 50);
    cds.AddFieldDef("Embarque_Nome", platform::FieldType::String, 50);
    cds.AddFieldDef("Desembarque_Nome", platform::FieldType::String, 50);
    cds.AddFieldDef("DataViagem", platform::FieldType::Date);
    cds.AddFieldDef("HoraViagem", platform::FieldType::Time);
    cds.AddFieldDef("TaxaEmbarque", platform::FieldType::Currency);
    cds.AddFieldDef("eQRCode", platform::FieldType::Boolean);
    cds.CreateDataSet();

    platform::Query q(Gravacao());
    q.SetSQL(
        "SELECT Passagem.Id, Passagem.Empresa, Passagem.TipoBilh, Passagem.CodEmb, Passagem.Desemb, "
        "Passagem.CodAgExt, Passagem.Tarifa, Passagem.TaxaEmb, CAST(Passagem.Viagem AS DATE) AS DataViagem, "
        "Passagem.HorPart, "
        "Pessoa.NomeUsual AS EmpresaEmitente_NomeUsual, "
        "(SELECT Nome FROM Seccionamento WHERE Codigo = Passagem.CodEmb LIMIT 1) AS Embarque_Nome, "
        "(SELECT Nome FROM Seccionamento WHERE Codigo = Passagem.Desemb LIMIT 1) AS Desembarque_Nome, "
        "Func_ViagemKmPercurso(Viagem.Id, Origem.Id, Destino.Id) AS KMPercurso, "
        "Func_ConsOrgaoReguladorPassagem(Passagem.Id) AS OrgaoRegulador, "
        "Func_LinhaPrefixoANTT(Passagem.CodLin, Passagem.Categ, Passagem.Venda) AS Linha_Prefixo "
        "FROM DaROD.MSGPA50 Passagem "
        "JOIN Seccionamento Origem ON Origem.Codigo = Passagem.CodOrig "
        "JOIN Seccionamento Destino ON Destino.Codigo = Passagem.CodDes "
        "JOIN Seccionamento Embarque ON Embarque.Codigo = Passagem.CodEmb "
        "JOIN Linha ON Linha.Codigo = Passagem.CodLin "
        "JOIN Horario ON Horario.Linha_Id = Linha.Id "
        "  AND Horario.Sentido = IF(Passagem.Sentido = \"1\", \"Ida\", \"Volta\") "
        "JOIN Viagem ON Viagem.Horario_Id = Horario.Id AND Viagem.DataSaida = Passagem.Saida "
        "  AND Viagem.HoraSaida = Passagem.HorInic "
        "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Codigo = Passagem.Empresa "
        "LEFT JOIN Pessoa ON Pessoa.Id = PessoaEmpresa.Pessoa_Id "
        "WHERE Passagem.Codigo = :Codigo AND Passagem.Modelo = LPAD(:Modelo, 10, \" \") "
        "AND Passagem.Serie = LPAD(:Serie, 5, \" \") AND Passagem.Bilhete = LPAD(:Bilhete, 10, \"0\") "
        "LIMIT 1");
    // The query pads the key to the stored width: series "1" becomes four spaces and "1", and
    // ticket "1234" becomes "0000001234". pCodigo is compared as given.
    q.ParamByName("Codigo").SetAsString(pCodigo);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsString(pBilhete);
    q.Open();
    // An unknown key is not the only way to get here. The trip, line, timetable and agencies are
    // inner joins, so a ticket whose trip cannot be matched also gives no row. The company name is
    // a left join and is merely left blank when missing.
    if (q.IsEmpty()) return Pacote(cds);

    const int32_t id = q.FieldByName("Id").AsInteger();
    const std::string empresa = q.FieldByName("Empresa").AsString();
    const std::string tipo = q.FieldByName("TipoBilh").AsString();
    const std::string codEmb = q.FieldByName("CodEmb").AsString();

    // Appends the row and fills the columns shared by the three sources, but does not post it. The
    // calling branch must add its code columns and then call Post. It reads from q, which has to
    // stay open on the ticket's row.
    auto novaLinha = [&]() {
        cds.Append();
        cds.FieldByName("EmpresaEmitente_NomeUsual")
            .SetAsString(platform::CharSubstr(q.FieldByName("EmpresaEmitente_NomeUsual").AsString(), 0, 50));
        cds.FieldByName("Embarque_Nome").SetAsString(platform::CharSubstr(q.FieldByName("Embarque_Nome").AsString(), 0, 50));
        cds.FieldByName("Desembarque_Nome")
            .SetAsString(platform::CharSubstr(q.FieldByName("Desembarque_Nome").AsString(), 0, 50));
        // A missing date or time is left null in the row instead of being written as a zero date.
        if (!q.FieldByName("DataViagem").IsNull())
            cds.FieldByName("DataViagem").SetAsDateTime(platform::DateOf(q.FieldByName("DataViagem").AsDateTime()));
        if (!q.FieldByName("HorPart").IsNull())
            cds.FieldByName("HoraViagem").SetAsDateTime(platform::TimeOf(q.FieldByName("HorPart").AsDateTime()));
        cds.FieldByName("TaxaEmbarque")
            .SetAsCurrency(q.FieldByName("TaxaEmb").AsCurrency());
    };

    if (ValidarEmbarqueCatracaCuritiba(id)) {
        novaLinha();
        // A failure becomes text in the row, so the rest of the print data still reaches the
        // caller.
        try {
            cds.FieldByName("QRCode_TaxaVirtual").SetAsString(GerarQRCodeCuritiba(empresa, tipo));
        } catch (const std::exception& e) {
            cds.FieldByName("QRCode_Erro").SetAsString(platform::CharSubstr(platform::MessageOf(e), 0, 1000));
        }
        cds.FieldByName("QRCode_DescricaoTaxa").SetAsString("");
        cds.FieldByName("eQRCode").SetAsBoolean(true);
        cds.Post();
        return Pacote(cds);
    }

    // Another session may link the stock ticket we read before we do: take the next one.
    for (int tentativa = 0; tentativa < kTentativasTicketEstoque; ++tentativa) {
        std::string ticket;
        bool eQRCode = false;
        int32_t estoque = 0;
        // No stock ticket on offer ends the loop at once and leads to the virtual fee. Only a lost
        // link is worth another pass, since the row just lost is no longer free and the next read
        // can propose a different one.
        if (!ValidarTicketEmbarque(codEmb, id, ticket, eQRCode, estoque)) break;
        if (!VincularTicketEmbarqueEstoque(estoque, id)) continue;
        // The row is started only after the link is won, so a lost pass leaves no half-filled row
        // in the table.
        novaLinha();
        cds.FieldByName("QRCode_TaxaVirtual").SetAsString(ticket);
        cds.FieldByName("QRCode_DescricaoTaxa").SetAsString("");
        cds.FieldByName("eQRCode").SetAsBoolean(eQRCode);
        cds.Post();
        return Pacote(cds);
    }

    const platform::Currency tarifa = q.FieldByName("Tarifa").AsCurrency();
    // The fee is for the listed kinds with a tariff other than zero. The reference-data check
    // stands last, so it is called only for tickets that pass the first two tests.
    if (TipoEm(tipo, {"01", "02", "03", "07", "10", "11", "12", "13", "14", "15", "18", "22"}) &&
        tarifa != platform::Currency() &&
        dadosreferencia::VerificarEmissaoTaxaVirtual(gravacao_, empresa, codEmb, q.FieldByName("CodAgExt").AsString())) {
        novaLinha();
        TRespostaEmbarqueVirtual resposta;
        // The fraction is dropped before the bands are compared: 120.9 km is searched as 120 and
        // still fits a 120 km fee, where the full value would need the next larger band.
        const double km = std::trunc(q.FieldByName("KMPercurso").AsFloat());
        if (QRCode(empresa, codEmb, q.FieldByName("OrgaoRegulador").AsString(), km, id, resposta)) {
            cds.FieldByName("QRCode_TaxaVirtual").SetAsString(platform::CharSubstr(resposta.Bilhete, 0, 50));
            cds.FieldByName("QRCode_DescricaoTaxa").SetAsString(platform::CharSubstr(resposta.TarifaDescricao, 0, 50));
        } else {
            // A refused fee still produces a row, with the reason in place of the code, so the
            // caller can tell it from a ticket that needs no code (zero rows).
            cds.FieldByName("QRCode_Erro").SetAsString(platform::CharSubstr(resposta.Erro, 0, 1000));
        }
        cds.FieldByName("eQRCode").SetAsBoolean(true);
        cds.Post();
    }
    return Pacote(cds);
}

// ---- Electronic-boarding API ----

bool TServicoEmbarqueVirtual::StatusEmbarqueEletronico() {
    // Only the value 2 selects the homologation address; any other value means production.
    const bool homologacao = ParametroGlobal().AsInteger("TaxaVirtualTipoAmbiente") == 2;
    const std::string base = ParametroGlobal().AsString(homologacao ? "APIEmbarqueVirtualHomolocacaoUrl"
                                                                    : "APIEmbarqueVirtualProducaoUrl");
    // A missing address is raised to the caller as a configuration error, unlike a failed
    // connection below, which is logged and answered with false.
    if (platform::Trim(base).empty())
        throw platform::Exception(
            homologacao ? "Parâmetro não configurado API embarque eletrônico homologação: APIEmbarqueVirtualHomolocacaoUrl"
                        : "Parâmetro não configurado API embarque eletrônico produção: APIEmbarqueVirtualProducaoUrl");

    std::string corpo;
    try {
        platform::net::HttpRequest r;
        r.Method = platform::net::HttpMethod::Get;
        // "status" is appended as it is, so the configured address has to end with its own slash.
        r.Url = base + "status";
        r.Headers = {{"Authorization", "BRVN vrk:" + ParametroGlobal().AsString("TaxaVirtualAutorizador")},
                     {"Content-Type", "application/json; charset=UTF-8"}};
        // Limits in milliseconds: one minute to connect and two minutes for the request. The
        // caller is blocked meanwhile.
        r.ConnectTimeoutMs = 60000;
        r.TimeoutMs = 120000;
        // The key is meant for the boarding API alone.
        r.RedirectsSameHostOnly = true;
        // 1u << 20 is 1,048,576 bytes, far more than a status answer needs.
        r.MaxResponseBytes = 1u << 20;
        const auto resposta = platform::net::Send(r);
        // Thrown to reach the handler just below, so an HTTP error is logged and turned into false
        // in the same way as a failed connection.
        if (!resposta.Ok())
            throw platform::Exception("HTTP Error: " + std::to_string(resposta.StatusCode) + " " + resposta.StatusText);
        corpo = resposta.Body;
    } catch (const std::exception& e) {
        VelumarServidor->LogTXT("Erro ao conectar na " + base + " erro: " + platform::MessageOf(e),
                                "log\\EmbarqueVirtual.txt");
        return false;
    }
    // Runs outside the try block: an exception raised while reading the answer would not be logged
    // as a connection error but would go to the caller.
    return LerStatusEmbarqueEletronico(corpo);
}
