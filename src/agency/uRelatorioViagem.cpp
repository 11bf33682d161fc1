// uRelatorioViagem: the trip reports' header, route positions, parcels and packet (see
// uRelatorioViagem.h).
#include "agency/uRelatorioViagem.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "agency/uFiltroFechamento.h"
#include "host/uContextoChamada.h"
#include "host/uParametro.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"

namespace agencia::viagem {

// In the route "001|002|010|" the code "002" starts at byte 4, so its position is 5.
int32_t Posicao(const std::string& rota, const std::string& codigo) {
    // find() of an empty text answers 0, which would come out as position 1, the first stop; hence
    // the early return.
    if (codigo.empty()) return 0;
    const size_t at = rota.find(codigo);
    // Codes are ASCII: the byte index is the character index.
    return at == std::string::npos ? 0 : int32_t(at) + 1;
}

Cabecalho LerCabecalho(TContextoChamada& ctx, const std::string& agencia, const std::string& linha,
                       int32_t sentidoNumero, const std::string& sentidoRota, platform::TDateTime dataSaida,
                       bool irma) {
    platform::Connection& db = *ctx.ConexaoMysqlLeitura();
    Cabecalho c;
    c.Empresa = EmpresaLinha(db, linha);
    // Kept before the sister-company rule below can replace c.Empresa: EmpresaPrincipal stays the
    // line's present operator, whichever company the report shows.
    c.EmpresaPrincipal = c.Empresa.Codigo;
    // Without `irma` the previous operator and the sister code stay empty, and an empty
    // EmpresaIrma is what later makes CondicaoEmpresa choose its single-company form.
    if (irma) {
        const TDadosEmpresa anterior = EmpresaAnteriorLinha(db, linha);
        c.EmpresaAnterior = anterior.Codigo;
        c.EmpresaIrma = ctx.Parametros().AsString("CodigoEmpresaOSTREVAN");
        const platform::TDateTime abertura = ctx.Parametros().AsDate("DataAberturaOSTREVAN");
        // Whole days are compared, and strictly: with an opening on the 10th, a trip on the 9th
        // shows the previous operator and a trip on the 10th already shows the present one,
        // whatever the hour. A line with no previous operator keeps the present one.
        if (platform::DateOf(abertura).Value > platform::DateOf(dataSaida).Value && !anterior.Codigo.empty())
            c.Empresa = anterior;
    }
    c.Extremos = OrigemDestinoLinha(db, linha);
    // The direction comes in two forms, a number for the origin and destination text and the
    // schedule's own text for the route; the caller must pass two values that agree.
    c.OrigemDestino = OrigemDestinoSentido(db, linha, sentidoNumero);
    c.Rota = SeccionamentosItinerario(db, linha, sentidoRota);
    // Needs c.Rota, so the route is read first.
    c.C = Posicao(c.Rota, agencia);
    c.AgenciaNome = NomeSeccionamento(db, agencia);
    return c;
}

// The list form applies when the company chosen by LerCabecalho is the sister company, so tickets
// of the line's present and previous operators are both selected. The test for an empty
// EmpresaIrma stops two empty codes from matching. `coluna` goes into the SQL as text, so it has
// to be a column name and not a value from a caller.
std::string CondicaoEmpresa(const Cabecalho& c, const std::string& coluna) {
    if (!c.EmpresaIrma.empty() && c.Empresa.Codigo == c.EmpresaIrma)
        return coluna + " IN (:EmpresaPrincipal, :EmpresaAnterior)";
    return coluna + " = :EmpresaRel";
}

// Repeats the test of CondicaoEmpresa word for word: the two must change together, or parameters
// would be bound that the statement does not name. Pass the same header to both, unchanged in
// between.
void VincularEmpresa(const Cabecalho& c, platform::Query& q) {
    if (!c.EmpresaIrma.empty() && c.Empresa.Codigo == c.EmpresaIrma) {
        q.ParamByName("EmpresaPrincipal").SetAsString(c.EmpresaPrincipal);
        q.ParamByName("EmpresaAnterior").SetAsString(c.EmpresaAnterior);
    } else {
        q.ParamByName("EmpresaRel").SetAsString(c.Empresa.Codigo);
    }
}

// `p` must offer CodOrig and CodDes. The joined aliases are fixed, and kEstadual relies on UfOrig
// and UfDes, so the fragment fits once into a statement. LEFT JOINs keep a ticket whose agency,
// town or state is not found.
std::string JuncaoEstados(const std::string& p) {
    return " LEFT JOIN VRK.Seccionamento SOrig ON SOrig.Codigo = " + p +
           ".CodOrig LEFT JOIN VRK.Localidade LocOrig ON LocOrig.Id = SOrig.Localidade_Id LEFT JOIN VRK.Uf UfOrig ON "
           "UfOrig.Id = LocOrig.Uf_Id LEFT JOIN VRK.Seccionamento SDes ON SDes.Codigo = " + p +
           ".CodDes LEFT JOIN VRK.Localidade LocDes ON LocDes.Id = SDes.Localidade_Id LEFT JOIN VRK.Uf UfDes ON "
           "UfDes.Id = LocDes.Uf_Id ";
}

namespace {
// Shared by the lookups by code and by id. `filtro` is a condition on `s`, and `vincular` must
// bind exactly the parameter that condition names.
platform::TDateTime AgoraLocal(TContextoChamada& ctx, const char* filtro,
                               const std::function<void(platform::Query&)>& vincular) {
    auto q = ctx.CriarADQueryLeitura();
    // The inner SELECT sits inside IFNULL, so an unknown agency gives CURRENT_TIMESTAMP and the
    // statement still returns one row; that is why the field is read below without testing for an
    // empty result.
    q->SetSQL(std::string("SELECT IFNULL((SELECT VRK.Func_HoraLocalSecc(s.Id, CURRENT_TIMESTAMP) FROM "
                          "VRK.Seccionamento s WHERE ") +
              filtro + " ORDER BY s.Id LIMIT 1), CURRENT_TIMESTAMP) AS Agora");
    vincular(*q);
    q->Open();
    return q->FieldByName("Agora").AsDateTime();
}
}  // namespace

platform::TDateTime AgoraLocalCodigo(TContextoChamada& ctx, const std::string& codigo) {
    return AgoraLocal(ctx, "s.Codigo = :Codigo",
                      [&](platform::Query& q) { q.ParamByName("Codigo").SetAsString(codigo); });
}

platform::TDateTime AgoraLocalId(TContextoChamada& ctx, int32_t id) {
    return AgoraLocal(ctx, "s.Id = :Id", [&](platform::Query& q) { q.ParamByName("Id").SetAsInteger(id); });
}

// Finds the parcels through their legs on this trip, then looks at all legs of each parcel for its
// two ends. With `somenteDaAgencia` false, `agencia` is not used at all.
std::vector<Encomenda> EncomendasDaViagem(TContextoChamada& ctx, const std::string& agencia, const std::string& linha,
                                          const std::string& sentido, const std::string& horario,
                                          platform::TDateTime dataSaida, bool somenteDaAgencia) {
    // The parcel's ends are its first leg's start and its last leg's end, whichever trip
    // those legs ride.
    auto q = ctx.CriarADQueryLeitura();
    // A parcel with several legs on the trip joins several times, and GROUP BY E.Id folds it into
    // one row. XP and XU take the lowest and highest leg id as first and last leg, so ids must
    // rise in travel order: with leg 10 from A to B and leg 11 from B to C, the parcel shows A and
    // C even if just leg 11 rides this trip. The agency's join, its condition and its parameter
    // are switched by the same flag and have to stay together.
    q->SetSQL(
        "SELECT E.Id AS Encomenda, Rem.Nome, IF(Rem.Tipo = 'Fisica', RemF.CPF, RemJ.CNPJ) AS Doc, "
        "E.Pessoa_Nome_Destinatario AS Destinatario, MIN(V.DataSaida) AS DataSaida, "
        "TIME_FORMAT(MIN(V.HoraSaida), '%H:%i:%s') AS Horario, "
        "SO.Codigo AS CodOrigem, CONCAT(SO.Codigo, ' - ', SO.Nome) AS AgenciaOrigem, "
        "SD.Codigo AS CodDestino, CONCAT(SD.Codigo, ' - ', SD.Nome) AS AgenciaDestino "
        "FROM VRK.Encomenda E "
        "JOIN VRK.EncomendaExpedicao X ON X.Encomenda_Id = E.Id "
        "JOIN VRK.Viagem V ON V.Id = X.Viagem_Id "
        "JOIN VRK.Horario H ON H.Id = V.Horario_Id "
        "JOIN VRK.Linha L ON L.Id = H.Linha_Id " +
        std::string(somenteDaAgencia ? "JOIN VRK.Seccionamento SI ON SI.Id = X.Seccionamento_Id_Inicial " : "") +
        "LEFT JOIN VRK.Pessoa Rem ON Rem.Id = E.Pessoa_Id_Remetente "
        "LEFT JOIN VRK.PessoaFisica RemF ON RemF.Pessoa_Id = Rem.Id "
        "LEFT JOIN VRK.PessoaJuridica RemJ ON RemJ.Pessoa_Id = Rem.Id "
        "LEFT JOIN VRK.EncomendaExpedicao XP ON XP.Id = (SELECT MIN(A.Id) FROM VRK.EncomendaExpedicao A WHERE "
        "A.Encomenda_Id = E.Id) "
        "LEFT JOIN VRK.EncomendaExpedicao XU ON XU.Id = (SELECT MAX(B.Id) FROM VRK.EncomendaExpedicao B WHERE "
        "B.Encomenda_Id = E.Id) "
        "LEFT JOIN VRK.Seccionamento SO ON SO.Id = XP.Seccionamento_Id_Inicial "
        "LEFT JOIN VRK.Seccionamento SD ON SD.Id = XU.Seccionamento_Id_Final "
        "WHERE E.Confirmada = 1 AND L.Codigo = :Linha AND V.DataSaida = :DataSaida AND H.Sentido = :Sentido "
        "AND V.HoraSaida = :Horario" +
        std::string(somenteDaAgencia ? " AND SI.Codigo = :Agencia" : "") + " GROUP BY E.Id ORDER BY E.Id");
    q->ParamByName("Linha").SetAsString(linha);
    q->ParamByName("DataSaida").SetAsDate(dataSaida);
    q->ParamByName("Sentido").SetAsString(sentido);
    q->ParamByName("Horario").SetAsString(horario);
    // Bound under the same flag that put :Agencia into the text; otherwise the statement has no
    // such parameter.
    if (somenteDaAgencia) q->ParamByName("Agencia").SetAsString(agencia);
    q->Open();
    std::vector<Encomenda> r;
    for (; !q->Eof(); q->Next()) {
        Encomenda e;
        e.Id = q->FieldByName("Encomenda").AsInteger();
        e.Nome = q->FieldByName("Nome").AsString();
        e.Doc = q->FieldByName("Doc").AsString();
        e.Destinatario = q->FieldByName("Destinatario").AsString();
        e.DataSaida = q->FieldByName("DataSaida").AsDateTime();
        e.Horario = q->FieldByName("Horario").AsString();
        e.CodOrigem = q->FieldByName("CodOrigem").AsString();
        e.CodDestino = q->FieldByName("CodDestino").AsString();
        e.Origem = q->FieldByName("AgenciaOrigem").AsString();
        e.Destino = q->FieldByName("AgenciaDestino").AsString();
        r.push_back(std::move(e));
    }
    return r;
}

ViagemDeEncomendas LerViagemDeEncomendas(TContextoChamada& ctx, const std::string& agencia, const std::string& linha,
                                         const std::string& sentido, const std::string& horario,
                                         platform::TDateTime dataSaida, bool somenteDaAgencia) {
    // Comes before any reading, so a refused agency costs no query and learns nothing about the
    // trip.
    VerificarAgenciaDoFechamento(agencia);
    ViagemDeEncomendas v;
    v.Encomendas = EncomendasDaViagem(ctx, agencia, linha, sentido, horario, dataSaida, somenteDaAgencia);
    // Tested before the header is read: a trip without parcels ends here and spares the header's
    // queries.
    if (v.Encomendas.empty()) throw platform::Exception(kConsultaSemDados);
    v.C = LerCabecalho(ctx, agencia, linha, sentido == "Ida" ? 1 : 2, sentido, dataSaida, false);
    return v;
}

// Row `i` must already come from Nova, and `r` must have been built with all twelve fields named
// here, since a missing one makes Def throw.
void LinhaDeEncomenda(Relatorio& r, size_t i, const Cabecalho& c, const Encomenda& e, const std::string& agencia,
                      const std::string& linha) {
    r.Def(i, "Encomenda", std::to_string(e.Id));
    r.Def(i, "Qtd", "1");
    r.Def(i, "Agencia", agencia);
    r.Def(i, "Agencia_Nome", c.AgenciaNome);
    r.Def(i, "Empresa", c.Empresa.Codigo);
    r.Def(i, "Empresa_Nome", c.Empresa.Nome);
    r.Def(i, "Linha", linha);
    r.Def(i, "OrigemXDestino", c.OrigemDestino);
    r.Def(i, "DataHora", DataTexto(e.DataSaida));
    r.Def(i, "Horario", e.Horario);
    r.Def(i, "Extremos", c.Extremos);
    r.Def(i, "DestinoEncomenda", e.Origem + " X " + e.Destino);
}

// The match is exact, including case, and the first field of that name wins. A wrong name is a
// mistake in the calling code rather than in the data, hence logic_error.
size_t Relatorio::Indice(std::string_view campo) const {
    for (size_t i = 0; i < campos_.size(); ++i)
        if (campo == campos_[i].Nome) return i;
    throw std::logic_error("Campo do relatório desconhecido: " + std::string(campo));
}

size_t Relatorio::Nova() {
    // The row gets one cell per field from the start, so Def can assign by index and cells never
    // set reach the packet as NULL.
    linhas_.emplace_back(campos_.size(), platform::Variant::Null());
    return linhas_.size() - 1;
}

// `linha` is not range-checked: use an index returned by Nova. Sorting moves the rows, so an index
// taken before a sort may name another row after it.
void Relatorio::Def(size_t linha, std::string_view campo, platform::Variant valor) {
    linhas_[linha][Indice(campo)] = std::move(valor);
}

const platform::Variant& Relatorio::Val(size_t linha, std::string_view campo) const {
    return linhas_[linha][Indice(campo)];
}

void Relatorio::OrdenarPorTexto(std::string_view campo) {
    const size_t i = Indice(campo);
    // NULL counts as an empty text and comes first. The order is by character, so "10" goes before
    // "9"; numbers need OrdenarPorInteiro.
    std::stable_sort(linhas_.begin(), linhas_.end(), [i](const auto& a, const auto& b) {
        return (a[i].IsNull() ? std::string() : a[i].AsString()) < (b[i].IsNull() ? std::string() : b[i].AsString());
    });
}

void Relatorio::OrdenarPorInteiro(std::string_view campo) {
    const size_t i = Indice(campo);
    // NULL counts as 0: it ties with real zeros and follows negative values.
    std::stable_sort(linhas_.begin(), linhas_.end(), [i](const auto& a, const auto& b) {
        return (a[i].IsNull() ? 0 : a[i].AsInteger()) < (b[i].IsNull() ? 0 : b[i].AsInteger());
    });
}

platform::Variant Relatorio::Pacote() const {
    platform::MemTable t;
    // The fields must be defined before CreateDataSet, and in the order of campos_, because the
    // records appended below carry their cells in that order.
    for (const Campo& c : campos_) t.AddFieldDef(c.Nome, c.Tipo, c.Tamanho);
    t.CreateDataSet();
    for (const auto& l : linhas_) t.AppendRecord(l);
    t.First();
    return platform::Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}

std::string DataTexto(platform::TDateTime d) { return platform::FormatDateTime("dd/mm/yyyy", d); }

}  // namespace agencia::viagem
