// uSMPessoaPasseProvedor: the free-pass provider dspPessoaPasse. One pass (parameter Id)
// as a master row with its states, agencies, validity periods, situation history (the 15
// newest, read-only), companions and vehicle categories as nested rows, each detail bound
// to the master's PessoaPasse_Id. While a client's changes are applied (one transaction,
// the session's write connection) the rows are checked and completed here: a new pass
// may not repeat a pass of the same institution and beneficiary valid today; a period
// lives in Vigencia, checked for overlap when added, and its new id goes back to the
// client with the apply result, as does a new pass's id (pId); a deleted pass takes its
// details and its own periods with it, never another pass's. The master's Situacao is
// shown, never written: situations are written by the operations that change them.
// Confirming a pass here, as through ConfirmarPessoaPasse, needs the administrator
// permission on TCP.
#include <string>
#include <vector>

#include "host/uContextoChamada.h"
#include "base/KaUtils.h"
#include "host/uFonteProvedor.h"
#include "host/uPrincipal.h"
#include "persons/uSMPessoa.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"

using platform::FieldType;
using platform::PacketField;
using platform::RowState;
using platform::Variant;

namespace {

constexpr const char* kMsgPasseDuplicado = "Já existe um passe com o mesmo número para esta instituição.";
constexpr const char* kMsgVigenciaSobreposta = "A vigência informada inclui datas que já estão em outra vigência.";
constexpr const char* kMsgProvedorNaoAtualizado = "Não foi possivel atualizar os dados";
constexpr const char* kMsgSituacoesSomenteLeitura =
    "O histórico de situações do passe não pode ser alterado pelo cadastro do passe.";

// Names of the nested datasets, as the master's fields.
constexpr const char* kUF = "QPessoaPasseUF";
constexpr const char* kSeccionamento = "QPessoaPasseSeccionamento";
constexpr const char* kVigencia = "QPessoaPasseVigencia";
constexpr const char* kSituacao = "QPessoaPasseSituacao";
constexpr const char* kAcompanhante = "QPessoaPasseAcompanhante";
constexpr const char* kCategoria = "QPessoaPasseCategoria";

// Duplicate check of a new pass: the passes of the institution and beneficiary (with the
// number, and digital ones only for a digital pass) and whether one has a period in force
// today that is not cancelled.
constexpr const char* kSqlPasseDuplicado =
    "SELECT Consulta.* FROM ( SELECT  PessoaPasse.Id AS Passe_Id,  (SELECT EXISTS(SELECT     "
    "DATE(IFNULL(Vigencia.DataInicial, \"0001-01-01\")) AS ExisteDataInicial,     "
    "DATE(IFNULL(Vigencia.DataFinal, \"9999-12-31\")) AS ExisteDataFinal,     DATE(IFNULL(CURRENT_DATE, "
    "\"0001-01-01\")) AS NovaDataInicial,     DATE(IFNULL(CURRENT_DATE, \"9999-12-31\")) AS NovaDataFinal   FROM "
    "PessoaPasseVigencia   JOIN Vigencia ON Vigencia.Id = PessoaPasseVigencia.Vigencia_Id   WHERE "
    "PessoaPasseVigencia.PessoaPasse_Id = Passe_Id     AND (NOT EXISTS(SELECT * FROM VigenciaCancel WHERE "
    "Vigencia_Id = Vigencia.Id))   HAVING     ((SELECT NovaDataInicial) BETWEEN (SELECT ExisteDataInicial) AND "
    "(SELECT ExisteDataFinal) OR      (SELECT NovaDataFinal) BETWEEN (SELECT ExisteDataInicial) AND (SELECT "
    "ExisteDataFinal) OR      (SELECT ExisteDataInicial) BETWEEN (SELECT NovaDataInicial) AND (SELECT "
    "NovaDataFinal) OR      (SELECT ExisteDataFinal) BETWEEN (SELECT NovaDataInicial) AND (SELECT "
    "NovaDataFinal)))   ) AS Vigente,  (SELECT PessoaPasseSituacao.Situacao FROM PessoaPasseSituacao   WHERE "
    "PessoaPasseSituacao.PessoaPasse_Id = PessoaPasse.Id   ORDER BY PessoaPasseSituacao.Id DESC LIMIT 1) AS "
    "Situacao FROM PessoaPasse   WHERE TRUE     AND (:Passe_Numero IS NULL OR PessoaPasse.Numero = "
    ":Passe_Numero)     AND PessoaPasse.Pessoa_Id_Instituicao = :Instituicao_Id     AND "
    "PessoaPasse.Pessoa_Id_Beneficiario = :Beneficiario_Id     AND (:PasseLivreDigital IS NULL OR "
    "PessoaPasse.PasseLivreDigital = :PasseLivreDigital) ) AS Consulta ";

// Overlap of a new period with the pass's other periods that are not cancelled; a missing
// start or end is open on that side, and both ends count.
constexpr const char* kSqlVigenciaSobreposta =
    " SELECT EXISTS(SELECT    DATE(IFNULL(Vigencia.DataInicial, \"0001-01-01\")) AS ExisteDataInicial,    "
    "DATE(IFNULL(Vigencia.DataFinal, \"9999-12-31\")) AS ExisteDataFinal,    DATE(IFNULL(:DataInicial, "
    "\"0001-01-01\")) AS NovaDataInicial,    DATE(IFNULL(:DataFinal, \"9999-12-31\")) AS NovaDataFinal  FROM "
    "PessoaPasseVigencia  JOIN Vigencia ON Vigencia.Id = PessoaPasseVigencia.Vigencia_Id  WHERE "
    "PessoaPasseVigencia.PessoaPasse_Id = :PessoaPasse_Id AND    (:Id IS NULL OR PessoaPasseVigencia.Id <> :Id) "
    "AND    (NOT EXISTS(SELECT * FROM VigenciaCancel WHERE Vigencia_Id = Vigencia.Id)) HAVING    ((SELECT "
    "NovaDataInicial) BETWEEN (SELECT ExisteDataInicial) AND (SELECT ExisteDataFinal) OR     (SELECT "
    "NovaDataFinal) BETWEEN (SELECT ExisteDataInicial) AND (SELECT ExisteDataFinal) OR     (SELECT "
    "ExisteDataInicial) BETWEEN (SELECT NovaDataInicial) AND (SELECT NovaDataFinal) OR     (SELECT "
    "ExisteDataFinal) BETWEEN (SELECT NovaDataInicial) AND (SELECT NovaDataFinal))) ";

void Vincular(platform::Query& q, const std::string& param, const Variant& v) {
    if (v.IsEmpty()) q.ParamByName(param).Clear();
    else q.ParamByName(param).SetValue(v);
}

PacketField* Campo(std::vector<PacketField>& campos, std::string_view nome) {
    for (auto& c : campos)
        if (platform::SameText(c.Name, nome)) return &c;
    return nullptr;
}

// Key fields of the details travel as unsigned big integers (64-bit in the packet).
void ChaveGrande(std::vector<PacketField>& campos) {
    if (PacketField* f = Campo(campos, "Id")) {
        f->Type = FieldType::LargeInt;
        f->AutoInc = false;
    }
}

// The master's field list: key, types and flags of a pass record.
void CamposDoPasse(std::vector<PacketField>& campos) {
    auto ajustar = [&](std::string_view nome, FieldType tipo, bool obrigatorio, bool somenteLeitura) {
        PacketField* f = Campo(campos, nome);
        if (!f) return;
        if (tipo != FieldType::Unknown) f->Type = tipo;
        f->Required = obrigatorio;
        f->ReadOnly = somenteLeitura;
    };
    ajustar("PessoaPasse_Id", FieldType::AutoInc, false, false);
    ajustar("DataEmissao", FieldType::Date, true, false);
    ajustar("Tipo", FieldType::Unknown, true, false);
    ajustar("Instituicao_Id", FieldType::LongWord, true, false);
    ajustar("Instituicao_Nome", FieldType::Unknown, false, true);
    ajustar("Instituicao_NomeUsual", FieldType::Unknown, false, true);
    ajustar("Beneficiario_Id", FieldType::LongWord, true, false);
    ajustar("Beneficiario_CPF", FieldType::Unknown, true, false);
    ajustar("Beneficiario_Nome", FieldType::Unknown, false, true);
    ajustar("Beneficiario_NomeUsual", FieldType::Unknown, false, true);
    ajustar("Confirmado", FieldType::Boolean, false, false);
    ajustar("ObrigatorioAcompanhante", FieldType::Boolean, false, false);
    ajustar("PasseLivreDigital", FieldType::Boolean, false, false);
    ajustar("pId", FieldType::LargeInt, false, false);
}

int64_t Inteiro(const Variant& v) { return v.IsEmpty() ? 0 : v.AsLargeInt(); }

// The four values of a period, from the row (dates as dates, a missing one as null).
void VincularVigencia(platform::Query& q, const TRegistroProvedor& r) {
    for (const char* campo : {"DataInicial", "ObsInicial", "DataFinal", "ObsFinal"}) {
        const Variant& v = r.Valor(campo);
        const bool data = std::string_view(campo).starts_with("Data");
        if (v.IsEmpty()) q.ParamByName(campo).Clear(data ? FieldType::Date : FieldType::String);
        else if (data) q.ParamByName(campo).SetAsDate(v.AsDateTime());
        else q.ParamByName(campo).SetAsString(v.AsString());
    }
}

// The period a link row of the pass holds; 0 when there is no such row.
int64_t VigenciaDoVinculo(const TContextoChamada& ctx, int64_t vinculo, int64_t passe) {
    auto q = ctx.CriarADQueryGravacao();
    q->SetSQL("SELECT Vigencia_Id FROM PessoaPasseVigencia WHERE Id = :Id AND PessoaPasse_Id = :PessoaPasse_Id");
    q->ParamByName("Id").SetAsLargeInt(vinculo);
    q->ParamByName("PessoaPasse_Id").SetAsLargeInt(passe);
    q->Open();
    return q->IsEmpty() ? 0 : q->Fields(0).AsLargeInt();
}

}  // namespace

void TSMPessoa::CriarProvedorPasse() {
    // The provider's steps run in later calls of this session, on the module's context.
    TContextoChamadaPtr ctx = ContextoPartilhadoDe(*this);
    auto detalhe = [ctx](const char* campo, const char* sql, const char* tabela, std::vector<std::string> gravaveis) {
        TDetalheProvedor d;
        d.Campo = campo;
        d.Ligacao = {{"PessoaPasse_Id", "PessoaPasse_Id"}};
        d.Consulta = [ctx, sql](const std::vector<Variant>& mestre) {
            auto q = ctx->CriarADQueryGravacao();
            q->SetSQL(sql);
            Vincular(*q, "PessoaPasse_Id", mestre.at(0));
            return q;
        };
        d.Definicao.Tabela = tabela;
        d.Definicao.CamposWhere = {"Id"};
        d.Definicao.CamposGravaveis = std::move(gravaveis);
        d.Definicao.VariosRegistros = true;
        d.Definicao.AjustarCampos = ChaveGrande;
        return d;
    };

    TDefinicaoProvedor passe;
    passe.Consulta = [ctx](const Variant& params) {
        // The pass id: the client's parameter Id (the first of its parameter values).
        Variant id = params;
        if (params.IsArray()) id = params.AsArray().empty() ? Variant::Null() : params.AsArray().front();
        auto q = ctx->CriarADQueryGravacao();
        // The texts in the widths the pass screen gives them (the names are shown only).
        q->SetSQL("SELECT Passe.PessoaPasse_Id, Passe.DataEmissao, Passe.Numero, LEFT(Passe.Tipo, 19) AS Tipo, "
                  "Passe.Instituicao_Id, LEFT(Passe.Instituicao_Nome, 70) AS Instituicao_Nome, "
                  "LEFT(Passe.Instituicao_NomeUsual, 50) AS Instituicao_NomeUsual, Passe.Beneficiario_Id, "
                  "LEFT(Passe.Beneficiario_CPF, 14) AS Beneficiario_CPF, LEFT(Passe.Beneficiario_Nome, 70) AS "
                  "Beneficiario_Nome, LEFT(Passe.Beneficiario_NomeUsual, 50) AS Beneficiario_NomeUsual, "
                  "LEFT(Passe.Observacao, 100) AS Observacao, Passe.Confirmado, LEFT(Passe.Situacao, 9) AS Situacao, "
                  "Passe.NecessidadeDeAuxilioNoEmbarque, Passe.TipoDeAuxilioNoEmbarque, "
                  "Passe.ObrigatorioAcompanhante, Passe.PasseLivreDigital, CAST(0 AS SIGNED) AS pId FROM (" +
                  SqlColunasPasse() + "WHERE PessoaPasse.Id = :Id) AS Passe");
        if (id.IsEmpty()) q->ParamByName("Id").Clear(FieldType::Integer);
        else q->ParamByName("Id").SetAsLargeInt(id.AsLargeInt());
        return q;
    };
    passe.Tabela = "PessoaPasse";
    passe.CamposWhere = {"PessoaPasse_Id"};
    passe.CampoAutoIncremento = "PessoaPasse_Id";
    passe.CamposGravaveis = {"DataEmissao", "Numero", "Tipo", "Instituicao_Id", "Beneficiario_Id", "Observacao",
                             "Confirmado", "NecessidadeDeAuxilioNoEmbarque", "TipoDeAuxilioNoEmbarque",
                             "ObrigatorioAcompanhante", "PasseLivreDigital"};
    passe.Colunas = {{"PessoaPasse_Id", "Id"},
                     {"Instituicao_Id", "Pessoa_Id_Instituicao"},
                     {"Beneficiario_Id", "Pessoa_Id_Beneficiario"},
                     {"Observacao", "Obs"}};
    passe.VariosRegistros = true;
    passe.GravacaoSoAdministrador = false;
    passe.AjustarCampos = CamposDoPasse;

    passe.Detalhes.push_back(detalhe(
        kUF,
        "SELECT CAST(PessoaPasseUF.Id AS UNSIGNED) AS Id, PessoaPasseUF.PessoaPasse_Id, PessoaPasseUF.UF_Id, "
        "UF.Sigla AS UF_Sigla, UF.Nome AS UF_Nome FROM PessoaPasseUF LEFT JOIN UF ON UF.Id = PessoaPasseUF.UF_Id "
        "WHERE PessoaPasseUF.PessoaPasse_Id = :PessoaPasse_Id ORDER BY PessoaPasseUF.Id",
        "PessoaPasseUf", {"PessoaPasse_Id", "UF_Id"}));
    passe.Detalhes.push_back(detalhe(
        kSeccionamento,
        "SELECT CAST(PessoaPasseSeccionamento.Id AS UNSIGNED) AS Id, PessoaPasseSeccionamento.PessoaPasse_Id, "
        "PessoaPasseSeccionamento.Seccionamento_Id, Seccionamento.Codigo AS Seccionamento_Codigo, "
        "Seccionamento.Nome AS Seccionamento_Nome, UF.Sigla AS Seccionamento_UFSigla FROM PessoaPasseSeccionamento "
        "LEFT JOIN Seccionamento ON Seccionamento.Id = PessoaPasseSeccionamento.Seccionamento_Id LEFT JOIN "
        "Localidade ON Localidade.Id = Seccionamento.Localidade_Id LEFT JOIN UF ON UF.Id = Localidade.UF_Id "
        "WHERE PessoaPasseSeccionamento.PessoaPasse_Id = :PessoaPasse_Id ORDER BY PessoaPasseSeccionamento.Id",
        "PessoaPasseSeccionamento", {"PessoaPasse_Id", "Seccionamento_Id"}));
    passe.Detalhes.push_back(detalhe(
        kVigencia,
        "SELECT CAST(PessoaPasseVigencia.Id AS UNSIGNED) AS Id, PessoaPasseVigencia.PessoaPasse_Id, "
        "PessoaPasseVigencia.Vigencia_Id, CAST(Vigencia.DataInicial AS DATE) AS DataInicial, Vigencia.ObsInicial, "
        "CAST(Vigencia.DataFinal AS DATE) AS DataFinal, Vigencia.ObsFinal, CAST(VigenciaCancel.DataCancel AS DATE) "
        "AS DataCancel, CAST(VigenciaCancel.HoraCancel AS TIME) AS HoraCancel, Usuarios.Nome, VigenciaCancel.Obs "
        "FROM PessoaPasseVigencia JOIN Vigencia ON Vigencia.Id = PessoaPasseVigencia.Vigencia_Id LEFT JOIN "
        "VigenciaCancel ON VigenciaCancel.Vigencia_Id = Vigencia.Id LEFT JOIN Usuarios ON Usuarios.IdUser = "
        "VigenciaCancel.Usuario_Id WHERE PessoaPasseVigencia.PessoaPasse_Id = :PessoaPasse_Id ORDER BY "
        "Vigencia.DataInicial, PessoaPasseVigencia.Id",
        "PessoaPasseVigencia", {"PessoaPasse_Id", "Vigencia_Id"}));
    {
        TDetalheProvedor situacoes = detalhe(
            kSituacao,
            "SELECT PessoaPasseSituacao.Situacao, CAST(PessoaPasseSituacao.DataOperacao AS DATE) AS DataOperacao, "
            "CAST(PessoaPasseSituacao.HoraOperacao AS TIME) AS HoraOperacao, Usuarios.Nome AS Usuario, "
            "PessoaPasseSituacao.Obs FROM PessoaPasseSituacao LEFT JOIN Usuarios ON Usuarios.IdUser = "
            "PessoaPasseSituacao.Usuario_Id WHERE PessoaPasseSituacao.PessoaPasse_Id = :PessoaPasse_Id ORDER BY "
            "PessoaPasseSituacao.Id DESC LIMIT 15",
            "PessoaPasseSituacao", {});
        situacoes.Definicao.MensagemSomenteLeitura = kMsgSituacoesSomenteLeitura;
        situacoes.Definicao.AjustarCampos = nullptr;
        passe.Detalhes.push_back(std::move(situacoes));
    }
    passe.Detalhes.push_back(detalhe(
        kAcompanhante,
        "SELECT CAST(PessoaPasseAcompanhante.Id AS UNSIGNED) AS Id, PessoaPasseAcompanhante.PessoaPasse_Id, "
        "PessoaPasseAcompanhante.Nome, PessoaPasseAcompanhante.Documento FROM PessoaPasseAcompanhante WHERE "
        "PessoaPasseAcompanhante.PessoaPasse_Id = :PessoaPasse_Id ORDER BY PessoaPasseAcompanhante.Id",
        "PessoaPasseAcompanhante", {"PessoaPasse_Id", "Nome", "Documento"}));
    passe.Detalhes.push_back(detalhe(
        kCategoria,
        "SELECT CAST(PessoaPasseCategoria.Id AS UNSIGNED) AS Id, PessoaPasseCategoria.PessoaPasse_Id, "
        "PessoaPasseCategoria.TipoVeiculo_Id, TipoVeiculo.CategoriaSAT, TipoVeiculo.Descricao_Empresa FROM "
        "PessoaPasseCategoria LEFT JOIN TipoVeiculo ON TipoVeiculo.Id = PessoaPasseCategoria.TipoVeiculo_Id "
        "WHERE PessoaPasseCategoria.PessoaPasse_Id = :PessoaPasse_Id ORDER BY PessoaPasseCategoria.Id",
        "PessoaPasseCategoria", {"PessoaPasse_Id", "TipoVeiculo_Id"}));

    passe.AntesDoRegistro = [this](TRegistroProvedor& r) { PasseAntesDoRegistro(r); };
    passe.DepoisDoRegistro = [](TRegistroProvedor& r) {
        // A new pass's id goes back to the client in pId.
        if (r.Conjunto().empty() && r.Tipo() == RowState::Inserted && r.TemCampo("pId"))
            r.DefinirValor("pId", Variant(Inteiro(r.Valor("PessoaPasse_Id"))));
    };
    AddProvider("dspPessoaPasse", CriarFonteProvedor(std::move(passe)));
}

void TSMPessoa::PasseAntesDoRegistro(TRegistroProvedor& r) {
    if (r.Conjunto().empty()) {
        // The confirmation is ConfirmarPessoaPasse's approval: the registry does not give
        // it on the side.
        const bool confirmando = (r.Tipo() == RowState::Inserted && r.TemCampo("Confirmado") &&
                                  !r.Valor("Confirmado").IsEmpty() && r.Valor("Confirmado").AsBoolean()) ||
                                 (r.Tipo() == RowState::Modified && r.TemCampo("Confirmado") &&
                                  r.Alterado("Confirmado"));
        if (confirmando) ExigirAdministradorDeUsuarios();
        if (r.Tipo() == RowState::Inserted) PasseNovoDuplicado(r);
        else if (r.Tipo() == RowState::Deleted) ExcluirDetalhesDoPasse(Inteiro(r.ValorAntigo("PessoaPasse_Id")));
        return;
    }
    if (r.Conjunto() != kVigencia) return;
    if (r.Tipo() == RowState::Inserted) {
        auto c = ContextoDe(*this).CriarADQueryGravacao();
        c->SetSQL(kSqlVigenciaSobreposta);
        Vincular(*c, "Id", r.Valor("Id"));
        Vincular(*c, "PessoaPasse_Id", r.Valor("PessoaPasse_Id"));
        Vincular(*c, "DataInicial", r.Valor("DataInicial"));
        Vincular(*c, "DataFinal", r.Valor("DataFinal"));
        c->Open();
        if (c->Fields(0).AsInteger() != 0) throw platform::Exception(kMsgVigenciaSobreposta);
    }
    if (r.Tipo() == RowState::Inserted) {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("INSERT INTO Vigencia(DataInicial, ObsInicial, DataFinal, ObsFinal) VALUES(:DataInicial, "
                  ":ObsInicial, :DataFinal, :ObsFinal)");
        VincularVigencia(*q, r);
        q->ExecSQL();
        r.DefinirValor("Vigencia_Id", Variant(int64_t(ContextoDe(*this).ConexaoMysqlGravacao()->LastInsertId())));
        return;
    }
    // A changed or deleted row reaches the period its link row holds in the database, not
    // the Vigencia_Id the client sent: a period of another pass is never touched. A link
    // row that is gone fails in the provider's own write that follows.
    const int64_t vigencia = VigenciaDoVinculo(ContextoDe(*this), Inteiro(r.ValorAntigo("Id")), Inteiro(r.ValorAntigo("PessoaPasse_Id")));
    if (vigencia == 0) return;
    if (r.Tipo() == RowState::Modified) {
        // The link keeps its period: a row moved to another period would hand this pass
        // a period of another.
        if (r.Alterado("Vigencia_Id") && Inteiro(r.Valor("Vigencia_Id")) != vigencia)
            r.DefinirValor("Vigencia_Id", Variant(vigencia));
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL("UPDATE Vigencia SET DataInicial = :DataInicial, ObsInicial = :ObsInicial, DataFinal = "
                  ":DataFinal, ObsFinal = :ObsFinal WHERE Id = :Id");
        q->ParamByName("Id").SetAsLargeInt(vigencia);
        VincularVigencia(*q, r);
        q->ExecSQL();
        return;
    }
    // Deleted: its cancellation and the period go; the provider removes the link.
    for (const char* sql : {"DELETE FROM VigenciaCancel WHERE Vigencia_Id = :Id", "DELETE FROM Vigencia WHERE Id = :Id"}) {
        auto q = ContextoDe(*this).CriarADQueryGravacao();
        q->SetSQL(sql);
        q->ParamByName("Id").SetAsLargeInt(vigencia);
        q->ExecSQL();
    }
}

void TSMPessoa::PasseNovoDuplicado(const TRegistroProvedor& r) {
    auto q = ContextoDe(*this).CriarADQueryGravacao();
    q->SetSQL(kSqlPasseDuplicado);
    const Variant& numero = r.Valor("Numero");
    const std::string n = numero.IsEmpty() ? std::string() : TrimStr(numero.AsString());
    if (n.empty()) q->ParamByName("Passe_Numero").Clear(FieldType::String);
    else q->ParamByName("Passe_Numero").SetAsString(numero.AsString());
    Vincular(*q, "Instituicao_Id", r.Valor("Instituicao_Id"));
    Vincular(*q, "Beneficiario_Id", r.Valor("Beneficiario_Id"));
    const Variant& digital = r.Valor("PasseLivreDigital");
    if (!digital.IsEmpty() && digital.AsBoolean()) q->ParamByName("PasseLivreDigital").SetAsInteger(1);
    else q->ParamByName("PasseLivreDigital").Clear(FieldType::Integer);
    q->Open();
    for (q->First(); !q->Eof(); q->Next())
        if (q->Fields(1).AsInteger() > 0) throw platform::Exception(kMsgPasseDuplicado);
}

void TSMPessoa::ExcluirDetalhesDoPasse(int64_t PessoaPasse_Id) {
    try {
        for (const char* sql : {"DELETE FROM PessoaPasseUF WHERE PessoaPasse_Id = :Id",
                                "DELETE FROM PessoaPasseSeccionamento WHERE PessoaPasse_Id = :Id",
                                "DELETE FROM PessoaPasseCategoria WHERE PessoaPasse_Id = :Id",
                                "DELETE FROM PessoaPasseAcompanhante WHERE PessoaPasse_Id = :Id",
                                "DELETE FROM PessoaPasseSituacao WHERE PessoaPasse_Id = :Id"}) {
            auto q = ContextoDe(*this).CriarADQueryGravacao();
            q->SetSQL(sql);
            q->ParamByName("Id").SetAsLargeInt(PessoaPasse_Id);
            q->ExecSQL();
        }
        // The pass's own periods, each with its cancellation and its link.
        std::vector<int64_t> vigencias;
        {
            auto q = ContextoDe(*this).CriarADQueryGravacao();
            q->SetSQL("SELECT Vigencia_Id FROM PessoaPasseVigencia WHERE PessoaPasse_Id = :Id");
            q->ParamByName("Id").SetAsLargeInt(PessoaPasse_Id);
            q->Open();
            for (q->First(); !q->Eof(); q->Next()) vigencias.push_back(q->Fields(0).AsLargeInt());
        }
        // A period another pass also links to (never made by this module) stays with it.
        for (int64_t v : vigencias) {
            for (const char* sql :
                 {"DELETE FROM PessoaPasseVigencia WHERE Vigencia_Id = :Id AND PessoaPasse_Id = :Passe",
                  "DELETE FROM VigenciaCancel WHERE Vigencia_Id = :Id AND NOT EXISTS(SELECT * FROM "
                  "PessoaPasseVigencia WHERE Vigencia_Id = :Id)",
                  "DELETE FROM Vigencia WHERE Id = :Id AND NOT EXISTS(SELECT * FROM PessoaPasseVigencia WHERE "
                  "Vigencia_Id = :Id)"}) {
                auto q = ContextoDe(*this).CriarADQueryGravacao();
                q->SetSQL(sql);
                q->ParamByName("Id").SetAsLargeInt(v);
                if (std::string_view(sql).find(":Passe") != std::string_view::npos)
                    q->ParamByName("Passe").SetAsLargeInt(PessoaPasse_Id);
                q->ExecSQL();
            }
        }
    } catch (const std::exception&) {
        throw platform::Exception(kMsgProvedorNaoAtualizado);
    }
}
