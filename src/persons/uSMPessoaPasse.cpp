// uSMPessoaPasse: the small operations around a free pass (confirmation, back to
// pending, cancellation of a validity period, situation, end of the period in force,
// lists of a beneficiary's passes, companions and companion tickets) and the checks the
// sales path makes before it sells a seat under a pass or another gratuity. Every value
// a caller gives is bound; only CancelarVigencia writes in a transaction of its own, and
// its acting user must be a TCP session's principal. Confirming a pass or sending it back
// to pending needs, on TCP, the principal's administrator permission.
#include <string>

#include "host/uContextoChamada.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uConexoesSessao.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Convert.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uEventoSeccionamento.h"

using platform::TDateTime;
using platform::Variant;
using platform::rpc::Out;

// Each entry pairs a published name with its member and lists the parameters in the order of the
// C++ signature, so a change to a signature has to be repeated here. Writes carries the kind of
// rule and its wording, while Reads carries none. The checks behind the three Writes entries are
// made inside the methods themselves, so the wording here and the calls there must be kept in
// step.
void TSMPessoa::PublishPasse(platform::rpc::MethodTable<TSMPessoa>& t) {
    namespace rule = platform::rpc::rule;
    // Shared by the confirm and back-to-pending entries, since both methods start with the same
    // ExigirAdministradorDeUsuarios call.
    constexpr const char* kRegraPasse =
        "on a terminal the principal needs the user administration permission; web and in-process "
        "callers pass";
    t.Publish("ConfirmarPessoaPasse", &TSMPessoa::ConfirmarPessoaPasse, {"PessoaPasse_Id"})
        .Writes(rule::Permission, kRegraPasse);
    t.Publish("VoltarPendentePessoaPasse", &TSMPessoa::VoltarPendentePessoaPasse, {"PessoaPasse_Id"})
        .Writes(rule::Permission, kRegraPasse);
    // Owner matches the VerificarPrincipalUsuario call that CancelarVigencia makes on Usuario_Id
    // before it touches the database.
    t.Publish("CancelarVigencia", &TSMPessoa::CancelarVigencia, {"Vigencia_Id", "Usuario_Id", "Obs"})
        .Writes(rule::Owner,
                "appends a cancellation of the validity period named, signed by the principal's own user; "
                "the period row itself is not rewritten");
    t.Publish("SituacaoPessoaPasse", &TSMPessoa::SituacaoPessoaPasse, {"PessoaPasse_Id"}).Reads();
    t.Publish("VerificarPasseVigenciaFinal", &TSMPessoa::VerificarPasseVigenciaFinal, {"PessoaPasse_Id"}).Reads();
    t.Publish("DadosPessoaPasse", &TSMPessoa::DadosPessoaPasse, {"PessoaPasse_Id"}).Reads();
    t.Publish("CarregarListaPessoaPasse", &TSMPessoa::CarregarListaPessoaPasse, {"iPessoa_Id"}).Reads();
    t.Publish("CarregarListaPessoaPasseAcompanhante", &TSMPessoa::CarregarListaPessoaPasseAcompanhante,
              {"iPessoaPasse_Id"}).Reads();
    t.Publish("CarregarListaPessoaPassePassagem", &TSMPessoa::CarregarListaPessoaPassePassagem,
              {"iPessoa_Id", "iPassagem_Id"}).Reads();
    t.Publish("VerificarTrechosPasse", &TSMPessoa::VerificarTrechosPasse, {"PessoaPasse_Id", "Codigo", "Tipo"}).Reads();
    t.Publish("VerificarLimitePoltronaPasse", &TSMPessoa::VerificarLimitePoltronaPasse,
              {"PessoaPasse_Id", "Linha_Codigo", "Sentido", "DataHoraSaida"}).Reads();
    t.Publish("VerificarLimitePoltronaPasse_v2", &TSMPessoa::VerificarLimitePoltronaPasse_v2,
              {"PessoaPasse_Id", "DataHoraSaida"}).Reads();
    // The three counts travel as Out parameters because the method returns void and fills them by
    // reference.
    t.Publish("VerificarLimitePoltronaEspecial", &TSMPessoa::VerificarLimitePoltronaEspecial,
              {"Linha_Codigo", "Sentido", "DataHoraSaida", Out("QtdIdoso"), Out("QtdDeficiente"), Out("QtdJovem")}).Reads();
    t.Publish("ValidarPessoaQuantidadeDeViagens", &TSMPessoa::ValidarPessoaQuantidadeDeViagens,
              {"pPessoa_Id", "sTipoBilhete", "sOrigem", "sDestino", Out("sMsg")}).Reads();
    t.Publish("ValidarIdadeIdoso", &TSMPessoa::ValidarIdadeIdoso, {"CPFCNPJ"}).Reads();
}

namespace {

// Replaces whatever database error stopped the update of Confirmado, in both directions, so the
// caller gets one fixed text and no SQL detail.
constexpr const char* kMsgPasseNaoAtualizado = "Não foi possivel atualizar os dados";

// The master columns of a pass with its institution, beneficiary and newest situation,
// shared by the list of a beneficiary's passes and the pass provider.
constexpr const char* kColunasPasse =
    "SELECT    PessoaPasse.Id AS PessoaPasse_Id,    PessoaPasse.DataEmissao,    PessoaPasse.Numero,    "
    "PessoaPasse.Tipo,    PessoaPasse.Pessoa_Id_Instituicao AS Instituicao_Id,    Instituicao.Nome AS "
    "Instituicao_Nome,    Instituicao.NomeUsual AS Instituicao_NomeUsual,    PessoaPasse.Pessoa_Id_Beneficiario "
    "AS Beneficiario_Id,    PessoaFisica.CPF AS Beneficiario_CPF,    Beneficiario.Nome AS Beneficiario_Nome,    "
    "Beneficiario.NomeUsual AS Beneficiario_NomeUsual,    PessoaPasse.Obs AS Observacao,    "
    "PessoaPasse.Confirmado,    (SELECT PessoaPasseSituacao.Situacao FROM PessoaPasseSituacao WHERE "
    "PessoaPasseSituacao.PessoaPasse_Id = PessoaPasse.Id ORDER BY PessoaPasseSituacao.Id DESC LIMIT 1) AS "
    "Situacao,    PessoaPasse.NecessidadeDeAuxilioNoEmbarque,    PessoaPasse.TipoDeAuxilioNoEmbarque,    "
    "PessoaPasse.ObrigatorioAcompanhante,    PessoaPasse.PasseLivreDigital ";
// Institution and beneficiary are inner joins, so a pass lacking either row drops out of the list.
// PessoaFisica is a left join: a beneficiary without that row is still listed, with a null
// Beneficiario_CPF.
constexpr const char* kJuncoesPasse =
    "FROM PessoaPasse  JOIN Pessoa Instituicao ON Instituicao.Id = PessoaPasse.Pessoa_Id_Instituicao  JOIN "
    "Pessoa Beneficiario ON Beneficiario.Id = PessoaPasse.Pessoa_Id_Beneficiario  LEFT JOIN PessoaFisica ON "
    "PessoaFisica.Pessoa_Id = Beneficiario.Id ";

// Hands back a query on the read side with its text set but not yet opened. The caller must bind
// each parameter named in the SQL and then call Open.
std::unique_ptr<platform::Query> Leitura(const TContextoChamada& ctx, const char* sql) {
    auto q = ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    return q;
}

// Binds nothing but PessoaPasse_Id, so the SQL passed in must use exactly that parameter and no
// other. The whole result goes back as a packet, and a pass without matching rows gives a packet
// without rows rather than an exception.
Variant PacoteDoPasse(const TContextoChamada& ctx, const char* sql, int32_t id, bool gravacao = false) {
    auto q = gravacao ? ctx.CriarADQueryGravacao() : ctx.CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("PessoaPasse_Id").SetAsInteger(id);
    q->Open();
    return ctx.ResultOleVariantQuery(*q);
}

}  // namespace

// The column text ends in a space, which keeps the last column apart from FROM, and the join text
// ends in one too, so a caller can append its WHERE directly. Losing either space would break the
// statement.
std::string TSMPessoa::SqlColunasPasse() { return std::string(kColunasPasse) + kJuncoesPasse; }

// ---- Status and validity ----

void TSMPessoa::ConfirmarPessoaPasse(int32_t PessoaPasse_Id) {
    // Confirming a pass grants free travel: an approval the operator who registers it
    // does not give alone.
    ExigirAdministradorDeUsuarios();
    // The pass, its periods and its UFs are read with queries from the write side, the same side
    // the update uses, so the decision and the change look at the same data.
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL("SELECT PasseLivreDigital FROM PessoaPasse WHERE Id = :PessoaPasse_Id");
    q->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q->Open();
    // An id that matches no pass counts as not digital, so it goes on to the two checks below and
    // is refused there when no period row carries that id.
    const bool digital = !q->IsEmpty() && q->FieldByName("PasseLivreDigital").AsBoolean();
    // A digital pass skips both requirements, in line with PassePermiteSeccionamento, which
    // accepts any code for a digital pass without looking at its UFs.
    if (!digital) {
        // Cancelled periods count here: the pass was given one.
        auto tem = [&](const char* sql) {
            // A new query for each check leaves q and its open result alone. LIMIT 1 is enough
            // because only the existence of a row matters.
            auto c = ContextoDe(*this).CriarADQueryGravacao();
            c->SetSQL(sql);
            c->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
            c->Open();
            return !c->IsEmpty();
        };
        // The period is checked before the UFs, so a pass lacking both reports the missing period
        // first and the UFs on the next attempt.
        if (!tem("SELECT Id FROM PessoaPasseVigencia WHERE PessoaPasse_Id = :PessoaPasse_Id LIMIT 1"))
            throw platform::Exception("Falta informar a vigência do passe.");
        if (!tem("SELECT Id FROM PessoaPasseUF WHERE PessoaPasse_Id = :PessoaPasse_Id LIMIT 1"))
            throw platform::Exception("Falta informar as UFs permitidas para o respectivo passe.");
    }
    // The two checks above stay outside this try. Inside it, their specific messages would be
    // caught and replaced by the general one.
    try {
        auto u = ContextoDe(*this).CriarADQueryGravacao();
        u->SetSQL("UPDATE PessoaPasse SET Confirmado = 1 WHERE Id = :PessoaPasse_Id");
        u->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
        u->ExecSQL();
    } catch (const std::exception&) {
        throw platform::Exception(kMsgPasseNaoAtualizado);
    }
}

// Needs no period or UF check, since it only takes a right away. VerificarPasseVigenciaFinal and
// CarregarListaPessoaPassePassagem both filter on Confirmado, so from here on the pass yields no
// end date and no companion tickets until it is confirmed again. Its periods and UFs are left as
// they were.
void TSMPessoa::VoltarPendentePessoaPasse(int32_t PessoaPasse_Id) {
    ExigirAdministradorDeUsuarios();
    try {
        auto u = ContextoDe(*this).CriarADQueryGravacao();
        u->SetSQL("UPDATE PessoaPasse SET PessoaPasse.Confirmado = 0  WHERE PessoaPasse.Id = :PessoaPasse_Id");
        u->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
        u->ExecSQL();
    } catch (const std::exception&) {
        throw platform::Exception(kMsgPasseNaoAtualizado);
    }
}

void TSMPessoa::CancelarVigencia(int32_t Vigencia_Id, int32_t Usuario_Id, const std::string& Obs) {
    // Runs before the transaction opens, so a refused user never takes the row lock.
    VerificarPrincipalUsuario(Usuario_Id);
    // The transaction is tied to this write connection, and the statements below take their query
    // from the write side of the same context. Moving one of them to a read query would put it
    // outside the lock.
    auto& conexao = *ContextoDe(*this).ConexaoMysqlGravacao();
    platform::Transaction tr(conexao);
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    // The period's cancellations are read under a lock, so two sessions cancelling the
    // same period at once cannot both find none.
    q->SetSQL("SELECT Id FROM Vigencia WHERE Id = :Vigencia_Id FOR UPDATE");
    q->ParamByName("Vigencia_Id").SetAsInteger(Vigencia_Id);
    q->Open();
    // Has to come after the locking select. A second session waits there until the first one
    // commits, and then this count sees the first cancellation. Counting before the lock would let
    // both sessions read 0 and insert twice.
    q->SetSQL("SELECT COUNT(*) FROM VigenciaCancel WHERE Vigencia_Id = :Vigencia_Id");
    q->ParamByName("Vigencia_Id").SetAsInteger(Vigencia_Id);
    q->Open();
    if (q->Fields(0).AsInteger() > 0) throw platform::Exception("Este registro já foi cancelado.");
    // This row is the whole cancellation. VerificarPasseVigenciaFinal recognises a cancelled
    // period by the existence of such a row, so nothing in Vigencia needs to change. Date and time
    // come from the database server, not from the caller's clock.
    q->SetSQL(
        "INSERT INTO VigenciaCancel(Usuario_Id, Vigencia_Id, DataCancel, HoraCancel, Obs) VALUES(:Usuario_Id, "
        ":Vigencia_Id, CURRENT_DATE, CURRENT_TIME, :Obs)");
    q->ParamByName("Usuario_Id").SetAsInteger(Usuario_Id);
    q->ParamByName("Vigencia_Id").SetAsInteger(Vigencia_Id);
    q->ParamByName("Obs").SetAsString(Obs);
    q->ExecSQL();
    // Ends the lock on the period as well as storing the row, so it must stay the last step. The
    // refusal above leaves the method before reaching it.
    tr.Commit();
}

// True means the newest situation is "Normal", and any other text gives false. Newest is decided
// by the highest Id, the same choice the Situacao column of the pass list makes, so the two should
// change together. A pass with no situation at all raises an exception instead of returning false.
bool TSMPessoa::SituacaoPessoaPasse(int32_t PessoaPasse_Id) {
    auto q = Leitura(ContextoDe(*this), 
        " SELECT Situacao FROM PessoaPasseSituacao  WHERE PessoaPasse_Id = :PessoaPasse_Id  ORDER BY Id DESC LIMIT 1 ");
    q->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q->Open();
    if (q->IsEmpty()) throw platform::Exception("Nenhum registro encontrado.");
    return platform::SameText(q->FieldByName("Situacao").AsString(), "Normal");
}

// Looks for a period that is in force today, not cancelled, and belongs to a confirmed pass. Both
// ends are inclusive: a period from the 1st to the 31st counts on the 1st and on the 31st. A null
// start or end leaves that side open.
TDateTime TSMPessoa::VerificarPasseVigenciaFinal(int32_t PessoaPasse_Id) {
    auto q = Leitura(ContextoDe(*this), 
        " SELECT Vigencia.DataFinal  FROM PessoaPasse  JOIN Pessoa Beneficiario ON Beneficiario.Id = "
        "PessoaPasse.Pessoa_Id_Beneficiario  JOIN PessoaPasseVigencia ON PessoaPasseVigencia.PessoaPasse_Id = "
        "PessoaPasse.Id  JOIN Vigencia ON Vigencia.Id = PessoaPasseVigencia.Vigencia_Id AND    NOT EXISTS(SELECT * "
        "FROM VigenciaCancel WHERE Vigencia_Id = Vigencia.Id)  WHERE PessoaPasse.Confirmado    AND PessoaPasse.Id = "
        ":PessoaPasse_Id    AND (Vigencia.DataInicial IS NULL OR Vigencia.DataInicial <= CURRENT_DATE)    AND "
        "(Vigencia.DataFinal IS NULL OR Vigencia.DataFinal >= CURRENT_DATE) ");
    q->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q->Open();
    // An empty TDateTime covers two results: no period in force, and a period in force without an
    // end date. The value alone does not tell a caller which of the two it was.
    if (q->IsEmpty() || q->FieldByName("DataFinal").IsNull()) return TDateTime();
    return q->FieldByName("DataFinal").AsDateTime();
}

// The joins are inner and neither dates nor cancellations are filtered, so the packet holds one
// row for each period ever given to the pass. A pass without a period, or a beneficiary without a
// PessoaFisica row, gives no rows.
Variant TSMPessoa::DadosPessoaPasse(int32_t PessoaPasse_Id) {
    return PacoteDoPasse(ContextoDe(*this), 
        "SELECT   PessoaPasse.Numero,   PessoaFisica.CPF,   PessoaFisica.RG,   Pessoa.Telefone1,   "
        "Vigencia.DataFinal FROM PessoaPasse JOIN Pessoa ON Pessoa.Id = PessoaPasse.Pessoa_Id_Beneficiario JOIN "
        "PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id JOIN PessoaPasseVigencia ON "
        "PessoaPasseVigencia.PessoaPasse_Id = PessoaPasse.Id JOIN Vigencia ON Vigencia.Id = "
        "PessoaPasseVigencia.Vigencia_Id WHERE PessoaPasse.Id = :PessoaPasse_Id",
        PessoaPasse_Id);
}

// Confirmado is returned as a column and not filtered, so pending passes are listed beside
// confirmed ones. A person without passes gets an empty packet.
Variant TSMPessoa::CarregarListaPessoaPasse(int32_t iPessoa_Id) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    q->SetSQL(SqlColunasPasse() + "WHERE PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id;");
    q->ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    q->Open();
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

Variant TSMPessoa::CarregarListaPessoaPasseAcompanhante(int32_t iPessoaPasse_Id) {
    return PacoteDoPasse(ContextoDe(*this), "SELECT * FROM PessoaPasseAcompanhante WHERE PessoaPasse_Id  = :PessoaPasse_Id",
                         iPessoaPasse_Id);
}

namespace {

// Builds the empty packet that CarregarListaPessoaPassePassagem fills. AcrescentarPassagem adds
// its values by position, so the order of these nine fields is a contract with it, and each text
// size here must equal the length cut there.
std::shared_ptr<platform::DataPacket> ListaPassagens() {
    using platform::FieldType;
    struct Def {
        const char* nome;
        FieldType tipo;
        int tamanho;
    };
    std::vector<platform::PacketField> campos;
    for (const Def& d : {Def{"Id", FieldType::Integer, 0}, Def{"Codigo", FieldType::String, 5},
                         Def{"Empresa", FieldType::String, 5}, Def{"Modelo", FieldType::String, 10},
                         Def{"Serie", FieldType::String, 5}, Def{"Bilhete", FieldType::String, 10},
                         Def{"Poltrona", FieldType::String, 2}, Def{"SitBilh", FieldType::String, 1},
                         Def{"NomePass", FieldType::String, 50}}) {
        platform::PacketField f;
        f.Name = d.nome;
        f.Type = d.tipo;
        f.Size = d.tamanho;
        campos.push_back(std::move(f));
    }
    return std::make_shared<platform::DataPacket>(std::move(campos));
}

// Texts longer than the list's field are cut to it, as the list's dataset stores them.
Variant Cortado(platform::Query& q, const char* campo, size_t tamanho) {
    // A null column stays null in the list and does not become an empty text. For the others the
    // cut follows the field size: with size 5, a text of eight characters keeps its first five.
    auto& f = q.FieldByName(campo);
    if (f.IsNull()) return Variant();
    return Variant(platform::CharSubstr(f.AsString(), 0, tamanho));
}

void AcrescentarPassagem(platform::DataPacket& lista, platform::Query& q) {
    // The values follow the field order of ListaPassagens, not that of the SELECT, where NomePass
    // comes before SitBilh. Reading by name makes the SELECT order irrelevant. Both queries that
    // feed this function must therefore supply all nine columns under these names.
    lista.AppendRow({q.FieldByName("Id").IsNull() ? Variant() : Variant(int64_t(q.FieldByName("Id").AsInteger())),
                     Cortado(q, "Codigo", 5), Cortado(q, "Empresa", 5), Cortado(q, "Modelo", 10),
                     Cortado(q, "Serie", 5), Cortado(q, "Bilhete", 10), Cortado(q, "Poltrona", 2),
                     Cortado(q, "SitBilh", 1), Cortado(q, "NomePass", 50)});
}

}  // namespace

// Starts from a beneficiary and one ticket. It finds the confirmed pass that requires a companion,
// takes the trip details from the given ticket, and lists the pass's tickets of type "06" on that
// same trip, each followed by the ticket linked to it.
Variant TSMPessoa::CarregarListaPessoaPassePassagem(int32_t iPessoa_Id, int32_t iPassagem_Id) {
    auto lista = ListaPassagens();
    auto passe = ContextoDe(*this).CriarADQueryGravacao();
    passe->SetSQL(
        "SELECT Id FROM PessoaPasse   WHERE PessoaPasse.Confirmado = 1     AND PessoaPasse.ObrigatorioAcompanhante "
        "= 1     AND PessoaPasse.Pessoa_Id_Beneficiario = :Pessoa_Id");
    passe->ParamByName("Pessoa_Id").SetAsInteger(iPessoa_Id);
    passe->Open();
    // A person without such a pass gets a list with its fields but no rows. This happens before
    // the ticket is looked up, so an unknown iPassagem_Id raises an exception only when the pass
    // exists.
    if (passe->IsEmpty()) return Variant(std::shared_ptr<const platform::DataPacket>(lista));
    const int32_t pessoaPasse = passe->FieldByName("Id").AsInteger();

    // The trip is read from the stored ticket instead of being asked of the caller. Poltrona and
    // SitBilh are selected as well but take no part in the match below.
    auto dada = ContextoDe(*this).CriarADQueryGravacao();
    dada->SetSQL(
        "SELECT Saida, Viagem, CodLin, Linha, Sentido, HorInic, HorPart, Categ, CodOrig, CodDes, CodEmb, Desemb, "
        "Poltrona, SitBilh FROM DaROD.MSGPA50 AS Passagem  WHERE Passagem.Id = :Passagem_Id; ");
    dada->ParamByName("Passagem_Id").SetAsInteger(iPassagem_Id);
    dada->Open();
    if (dada->IsEmpty()) throw platform::Exception("Passageem não encontrada para validação.");

    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Empresa, Passagem.Modelo,   Passagem.Serie, "
        "Passagem.Bilhete, Passagem.Poltrona, Passagem.NomePass,   Passagem.SitBilh  FROM DaROD.MSGPA50 AS Passagem "
        "  JOIN PessoaPassePassagem ON PessoaPassePassagem.MSGPA50_Id = Passagem.Id WHERE "
        "PessoaPassePassagem.PessoaPasse_Id = :PessoaPasse_Id   AND Passagem.Saida = :Saida   AND Passagem.Viagem "
        "= :Viagem   AND Passagem.CodLin = :CodLin   AND Passagem.Sentido = :Sentido   AND Passagem.HorInic = "
        ":HorInic   AND Passagem.HorPart = :HorPart   AND Passagem.Categ = :Categ   AND Passagem.CodOrig = "
        ":CodOrig   AND Passagem.CodDes = :CodDes   AND Passagem.CodEmb = :CodEmb   AND Passagem.Desemb = "
        ":Desemb   AND Passagem.TipoBilh = \"06\"; ");
    q->ParamByName("PessoaPasse_Id").SetAsInteger(pessoaPasse);
    // Works because each parameter in the SQL bears the name of the column it is compared with, so
    // a renamed parameter would have to be renamed in the column list too. A null is bound as a
    // typed null, and since an SQL equality with null is never true, a ticket with one of these
    // trip columns null matches nothing.
    auto copiar = [&](const char* campo) {
        auto& f = dada->FieldByName(campo);
        auto& p = q->ParamByName(campo);
        if (f.IsNull()) p.Clear(platform::FieldType::String);
        else p.SetAsString(f.AsString());
    };
    // Date and times are bound with their own types instead of going through copiar as text, so
    // the comparison does not depend on how a date or an hour is written out.
    auto& saida = dada->FieldByName("Saida");
    if (saida.IsNull()) q->ParamByName("Saida").Clear(platform::FieldType::Date);
    else q->ParamByName("Saida").SetAsDate(saida.AsDateTime());
    for (const char* hora : {"HorInic", "HorPart"}) {
        auto& f = dada->FieldByName(hora);
        if (f.IsNull()) q->ParamByName(hora).Clear(platform::FieldType::Time);
        else q->ParamByName(hora).SetAsTime(f.AsDateTime());
    }
    for (const char* campo : {"Viagem", "CodLin", "Sentido", "Categ", "CodOrig", "CodDes", "CodEmb", "Desemb"})
        copiar(campo);
    q->Open();

    // Prepared once and opened again for each ticket with a new Id. It must be a query of its own,
    // because q is still being walked in the loop.
    auto vinculada = ContextoDe(*this).CriarADQueryGravacao();
    vinculada->SetSQL(
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Empresa, Passagem.Modelo, Passagem.Serie,   "
        "Passagem.Bilhete, Passagem.Poltrona, Passagem.NomePass, Passagem.SitBilh FROM DaROD.MSGPA50 AS Passagem   "
        "JOIN PassagemVinculo ON PassagemVinculo.Passagem_Id_Vinculada = Passagem.Id   WHERE "
        "PassagemVinculo.Passagem_Id_Principal = :Id     AND PassagemVinculo.Tipo = 10 ");
    // Keeps each linked ticket directly below its main one: tickets A and B, where only A has a
    // link, give A, A's linked ticket, B. One linked row at most is taken per ticket, as the inner
    // result is not looped over.
    for (q->First(); !q->Eof(); q->Next()) {
        AcrescentarPassagem(*lista, *q);
        vinculada->ParamByName("Id").SetAsInteger(q->FieldByName("Id").AsInteger());
        vinculada->Open();
        if (!vinculada->IsEmpty()) AcrescentarPassagem(*lista, *vinculada);
    }
    return Variant(std::shared_ptr<const platform::DataPacket>(lista));
}

// ---- Checks ----

namespace pessoa {

// Answers with three outcomes: no value when the pass does not exist, otherwise true or false. The
// caller's query is reused, so its previous text and result are lost, and its connection also
// serves the UF lookup.
std::optional<bool> PassePermiteSeccionamento(platform::Query& q, int32_t PessoaPasse_Id, const std::string& Codigo) {
    platform::Connection& c = *q.GetConnection();
    // The UF is looked up from the code before the main SQL is set, because the query below needs
    // it as a parameter for two of its subqueries.
    const std::string uf = TEventoSeccionamento(c, c).SeccionamentoUF(Codigo);
    q.SetSQL(
        " SELECT    PessoaPasse.PasseLivreDigital,    (EXISTS(SELECT * FROM PessoaPasseUF JOIN UF ON UF.Id = "
        "PessoaPasseUF.UF_Id     WHERE PessoaPasseUF.PessoaPasse_Id = :PessoaPasse_Id AND UF.Sigla = :UF)) AS "
        "ContemUF,    (EXISTS(SELECT *     FROM PessoaPasseSeccionamento     JOIN Seccionamento ON Seccionamento.Id "
        "= PessoaPasseSeccionamento.Seccionamento_Id     WHERE PessoaPasseSeccionamento.PessoaPasse_Id = "
        ":PessoaPasse_Id       AND Seccionamento.Codigo = :Seccionamento_Codigo)) AS ContemSeccionamento,    "
        "(EXISTS(SELECT *     FROM PessoaPasseSeccionamento     JOIN Seccionamento ON Seccionamento.Id = "
        "PessoaPasseSeccionamento.Seccionamento_Id     JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
        "    JOIN UF ON UF.Id = Localidade.UF_Id     WHERE PessoaPasseSeccionamento.PessoaPasse_Id = :PessoaPasse_Id "
        "AND UF.Sigla = :UF)) AS ContemSeccionamentoUF  FROM PessoaPasse  WHERE PessoaPasse.Id = :PessoaPasse_Id ");
    q.ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q.ParamByName("UF").SetAsString(uf);
    q.ParamByName("Seccionamento_Codigo").SetAsString(Codigo);
    q.Open();
    if (q.IsEmpty()) return std::nullopt;
    // Must stay ahead of the UF tests, as a digital pass can be confirmed without any UF and would
    // otherwise be refused.
    if (q.FieldByName("PasseLivreDigital").AsBoolean()) return true;
    // Codes listed for the pass narrow it, but only within their own UF. Suppose a pass has UFs X
    // and Y and lists one code, A, in X. Any code in Y is accepted through ContemUF, because
    // nothing is listed there. In X, A is accepted and B is refused, even though X itself is among
    // the pass's UFs.
    if (q.FieldByName("ContemSeccionamentoUF").AsInteger() == 0) return q.FieldByName("ContemUF").AsInteger() != 0;
    return q.FieldByName("ContemSeccionamento").AsInteger() != 0;
}

}  // namespace pessoa

void TSMPessoa::VerificarTrechosPasse(int32_t PessoaPasse_Id, const std::string& Codigo, const std::string& Tipo) {
    auto q = ContextoDe(*this).CriarADQueryLeitura();
    // value_or(false) treats a pass that does not exist like one that does not allow the place, so
    // both end in the same refusal.
    if (pessoa::PassePermiteSeccionamento(*q, PessoaPasse_Id, Codigo).value_or(false)) return;
    // The branch only picks the Portuguese gender: "A Origem ... permitida" against, for example,
    // "O Destino ... permitido". Any Tipo other than Origem gets the masculine form.
    if (platform::SameText(Tipo, "Origem"))
        throw platform::Exception("A " + Tipo + " \"" + Codigo + "\" não é permitida para este passe.");
    throw platform::Exception("O " + Tipo + " \"" + Codigo + "\" não é permitido para este passe.");
}

// Counts the pass's tickets on one departure of one line and direction, and leaves the comparison
// with a limit to the caller. Only tickets with situation "N", a Viagem date and a seat above 0
// count, so a ticket without a seat does not use up the allowance.
int32_t TSMPessoa::VerificarLimitePoltronaPasse(int32_t PessoaPasse_Id, const std::string& Linha_Codigo,
                                                const std::string& Sentido, TDateTime DataHoraSaida) {
    auto q = Leitura(ContextoDe(*this), 
        "SELECT COUNT(*) FROM PessoaPassePassagem JOIN DaRod.MSGPA50 ON MSGPA50.Id = PessoaPassePassagem.MSGPA50_Id "
        "WHERE PessoaPassePassagem.PessoaPasse_Id = :PessoaPasse_Id   AND MSGPA50.CodLin = :Linha_Codigo   AND "
        "MSGPA50.Sentido = :Sentido   AND MSGPA50.Saida = :DataSaida   AND MSGPA50.HorInic = :HoraSaida   AND "
        "MSGPA50.SitBilh = \"N\"   AND MSGPA50.Viagem IS NOT NULL   AND MSGPA50.Poltrona > 0 ");
    q->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    q->ParamByName("Sentido").SetAsString(Sentido);
    // The departure is held in two columns, so the moment is split: 14:30 on the 10th becomes
    // Saida = the 10th and HorInic = 14:30. The time must equal HorInic exactly, as no tolerance
    // is applied.
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(DataHoraSaida));
    q->ParamByName("HoraSaida").SetAsTime(platform::TimeOf(DataHoraSaida));
    q->Open();
    return q->Fields(0).AsInteger();
}

// Unlike the version above, this one counts the whole day across lines, directions and hours, and
// enforces the limit itself. The time part of DataHoraSaida is ignored.
int32_t TSMPessoa::VerificarLimitePoltronaPasse_v2(int32_t PessoaPasse_Id, TDateTime DataHoraSaida) {
    auto q = Leitura(ContextoDe(*this), 
        "SELECT COUNT(*) FROM PessoaPassePassagem JOIN PessoaPasse ON PessoaPassePassagem.PessoaPasse_Id = "
        "PessoaPasse.ID JOIN DaRod.MSGPA50 ON MSGPA50.Id = PessoaPassePassagem.MSGPA50_Id WHERE "
        "PessoaPassePassagem.PessoaPasse_Id = :PessoaPasse_Id   AND MSGPA50.Saida = :DataSaida   AND MSGPA50.SitBilh "
        "= \"N\"   AND MSGPA50.Viagem IS NOT NULL   AND MSGPA50.Poltrona > 0   AND PessoaPasse.Tipo = \"Normal\"");
    q->ParamByName("PessoaPasse_Id").SetAsInteger(PessoaPasse_Id);
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(DataHoraSaida));
    q->Open();
    const int32_t total = q->Fields(0).AsInteger();
    // The count covers tickets already sold, so reaching the limit is enough to refuse one more.
    // With a limit of 2, counts of 0 and 1 are returned and 2 raises the exception. The SQL counts
    // only passes of Tipo "Normal", so another kind of pass gets 0 and passes any positive limit.
    if (total >= ContextoDe(*this).Parametros().AsInteger("QtdMaxPasseLivreNormal"))
        throw platform::Exception("O passe já esta marcado duas vezes para este dia.");
    return total;
}

// Counts the free seats already taken on one departure by ticket type, over all passengers and not
// for one pass. It sets no limit; the caller compares the three figures. With two tickets of type
// "11" and one of type "10", QtdIdoso is 2, QtdDeficiente 0 and QtdJovem 1.
void TSMPessoa::VerificarLimitePoltronaEspecial(const std::string& Linha_Codigo, const std::string& Sentido,
                                                TDateTime DataHoraSaida, int32_t& QtdIdoso, int32_t& QtdDeficiente,
                                                int32_t& QtdJovem) {
    // SUM over no rows is null in SQL, so IFNULL turns a departure without free tickets into three
    // zeros. Tarifa = 0 keeps paid tickets of the same types out of the counts.
    auto q = Leitura(ContextoDe(*this), 
        "SELECT   IFNULL(SUM(Consulta.QtdIdoso), 0) AS QtdIdoso,   IFNULL(SUM(Consulta.QtdDeficiente), 0) AS "
        "QtdDeficiente,   IFNULL(SUM(Consulta.QtdJovem), 0) AS QtdJovem FROM (   SELECT     IF(TipoBilh = \"06\", "
        "1, 0) AS QtdDeficiente,     IF(TipoBilh = \"10\", 1, 0) AS QtdJovem,     IF(TipoBilh = \"11\", 1, 0) AS "
        "QtdIdoso   FROM DaRod.MSGPA50   WHERE CodLin = :Linha_Codigo AND Sentido = :Sentido AND     Saida = "
        ":DataSaida AND HorInic = :HoraSaida AND     Tarifa = 0 AND SitBilh = \"N\" AND     Viagem IS NOT NULL AND "
        "Poltrona > 0 ) AS Consulta ");
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    q->ParamByName("Sentido").SetAsString(Sentido);
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(DataHoraSaida));
    q->ParamByName("HoraSaida").SetAsTime(platform::TimeOf(DataHoraSaida));
    q->Open();
    QtdIdoso = q->FieldByName("QtdIdoso").AsInteger();
    QtdDeficiente = q->FieldByName("QtdDeficiente").AsInteger();
    QtdJovem = q->FieldByName("QtdJovem").AsInteger();
}

// Never refuses by exception on a limit: the verdict is in sMsg, where an empty text means both
// limits are respected. The packet returned holds the person's open free tickets of that type, so
// the caller can show what stands in the way.
Variant TSMPessoa::ValidarPessoaQuantidadeDeViagens(int32_t pPessoa_Id, const std::string& sTipoBilhete,
                                                    const std::string& sOrigem, const std::string& sDestino,
                                                    std::string& sMsg) {
    sMsg.clear();
    // These limits apply when the ticket type has no row in TipoBilheteQtdMarcacao. A row found
    // there replaces both of them together.
    int32_t porItinerario = 1, total = 4;
    auto limites = Leitura(ContextoDe(*this), 
        "SELECT QtdItinerario, QtdTotal FROM TipoBilheteQtdMarcacao   JOIN TipoBilhete ON TipoBilhete.Id = "
        "TipoBilheteQtdMarcacao.TipoBilhete_Id   WHERE TipoBilhete.Codigo = :Codigo ");
    limites->ParamByName("Codigo").SetAsString(sTipoBilhete);
    limites->Open();
    if (!limites->IsEmpty()) {
        porItinerario = limites->FieldByName("QtdItinerario").AsInteger();
        total = limites->FieldByName("QtdTotal").AsInteger();
    }
    // A ticket is open while its Viagem is today or later, its situation is "N" and no
    // EmbarqueItem row refers to it. Once such a row exists the ticket stops counting, even on the
    // same day, and makes room for a new one.
    auto q = Leitura(ContextoDe(*this), 
        "SELECT   Pessoa.Id AS Pessoa_Id,   Pessoa.Nome AS Pessoa_Nome,   PessoaFisica.CPF AS Pessoa_CPF,   "
        "Passagem.Codigo,   Passagem.Modelo,   Passagem.Serie,   Passagem.Bilhete,   Passagem.Viagem,   "
        "Passagem.Saida,   Passagem.HorInic,   Passagem.HorPart,   Passagem.CodOrig,   Passagem.CodDes,   (SELECT "
        "CONCAT(Codigo, \" - \", Nome) FROM Seccionamento WHERE Codigo = Passagem.CodOrig) AS Origem,   (SELECT "
        "CONCAT(Codigo, \" - \", Nome) FROM Seccionamento WHERE Codigo = Passagem.CodDes) AS Destino,   "
        "Passagem.TipoBilh AS TipoBilhete,   Passagem.SitBilh AS SituacaoBilhete FROM DaROD.MSGPA50 AS Passagem   "
        "JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id   JOIN Pessoa ON "
        "Pessoa.Id = Complemento.Pessoa_Id   LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Pessoa.Id WHERE "
        "Passagem.Viagem >= :DataInicial   AND Passagem.SitBilh = \"N\"   AND Passagem.Tarifa = 0   AND "
        "Passagem.TipoBilh = :TipoBilhete   AND Complemento.Pessoa_Id = :Pessoa_Id   AND NOT EXISTS(SELECT Id FROM "
        "EmbarqueItem WHERE MSGPA50_Id = Passagem.Id) ORDER BY Passagem.CodOrig, Passagem.Viagem, Passagem.HorInic ");
    q->ParamByName("DataInicial").SetAsDate(platform::Today());
    q->ParamByName("TipoBilhete").SetAsString(sTipoBilhete);
    q->ParamByName("Pessoa_Id").SetAsInteger(pPessoa_Id);
    q->Open();
    // The new ticket is not among the rows yet, so the limit is reached at equality: with a total
    // of 4, three open tickets pass and the fourth already sets the message.
    if (q->RecordCount() >= total)
        sMsg = "Não é permitido marcar mais de 4 passagens e não ter viagens concluídas.\r\n";
    // Origin and destination must both match in the same direction, so with a limit of 1 an open
    // ticket from A to B blocks another from A to B but not the return from B to A.
    int mesmoItinerario = 0;
    for (q->First(); !q->Eof(); q->Next())
        if (platform::SameText(q->FieldByName("CodOrig").AsString(), sOrigem) &&
            platform::SameText(q->FieldByName("CodDes").AsString(), sDestino))
            ++mesmoItinerario;
    // Appends instead of assigning, so a person over both limits gets both messages, each on its
    // own line.
    if (mesmoItinerario >= porItinerario)
        sMsg += "Já existe uma ou mais passagem(ns) marcada(s) para o itinerário desejado!\r\n";
    // The counting loop left the cursor at the end, so it is moved back to the first row before
    // the packet is built from the query.
    q->First();
    return ContextoDe(*this).ResultOleVariantQuery(*q);
}

// Refuses by exception when the registered person is younger than the minimum for their sex. It
// returns quietly when the CPF is not registered or when Sexo is neither of the two values
// compared, so a normal return does not prove the age was checked.
void TSMPessoa::ValidarIdadeIdoso(const std::string& CPFCNPJ) {
    auto q = Leitura(ContextoDe(*this), 
        "SELECT   PessoaFisica.DataNascimento,   PessoaFisica.Sexo FROM   Pessoa   JOIN PessoaFisica ON "
        "PessoaFisica.Pessoa_Id = Pessoa.Id WHERE   PessoaFisica.CPF = :CPF ");
    // The column is compared with what FormatCPFCNPJ makes of the input, not with the text as the
    // caller typed it.
    q->ParamByName("CPF").SetAsString(FormatCPFCNPJ(CPFCNPJ));
    q->Open();
    if (q->IsEmpty()) return;
    const std::string sexo = q->FieldByName("Sexo").AsString();
    if (sexo != "Masculino" && sexo != "Feminino") return;
    // A missing birth date leaves the age at 0, which falls below any positive minimum, so such a
    // person is refused rather than let through.
    int idade = 0;
    if (!q->FieldByName("DataNascimento").IsNull()) {
        int an, mn, dn, ah, mh, dh;
        platform::DecodeDate(q->FieldByName("DataNascimento").AsDateTime(), an, mn, dn);
        platform::DecodeDate(platform::Today(), ah, mh, dh);
        idade = ah - an;
        // Takes off the year whose birthday has not come yet. Someone born on 20 August 1960 has
        // 2020 - 1960 = 60 less 1, so 59, on 19 August 2020, and 60 from the 20th on.
        if (mh < mn || (mh == mn && dh < dn)) --idade;
    }
    std::string idoso, idosa;
    {
        // Used here only to read the two parameters. The block ends the object's life as soon as
        // both texts are copied out, before the comparisons.
        TEventoSeccionamento parametros(*ContextoDe(*this).ConexaoMysqlGravacao(), *ContextoDe(*this).ConexaoMysqlLeitura());
        idoso = parametros.Parametro("IdadeIdoso", "");
        idosa = parametros.Parametro("IdadeIdosa", "");
    }
    // The sex is tested first and && stops there, so only the minimum that applies to this person
    // is converted to a number. Reaching the minimum exactly is enough: with 60, an age of 60
    // passes and 59 is refused.
    if (sexo == "Masculino" && idade < platform::StrToInt(idoso))
        throw platform::Exception("A idade minima para se cadastrar um idoso é de " + idoso + " anos");
    if (sexo == "Feminino" && idade < platform::StrToInt(idosa))
        throw platform::Exception("A idade minima para se cadastrar uma idosa é de " + idosa + " anos");
}
