// uSMHorariosConsulta: the look-ups of the schedule module (see uSMHorarios.h): one
// schedule validated for a travel date, the schedule and trip lists of the selection
// dialogs, the fare class of a stretch, how late a running trip is, the intermediate
// trips of a departure, the validation with the sales restriction, and the private
// revenue, distance and stop-name look-ups the lists and seat maps use. Every value
// reaches the database bound; a client's filter passes the database layer's filter
// grammar on the view's columns before it is appended.
#include <memory>
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "base/uTipo_Horario.h"
#include "host/uContextoChamada.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/SqlFilter.h"
#include "platform/packet/DataPacket.h"
#include "platform/packet/PacketBuilder.h"
#include "schedules/KaHorario.h"
#include "schedules/uSMHorarios.h"

using platform::Currency;
using platform::FieldType;
using platform::TDateTime;
using platform::Variant;

// Each name list follows the order of the C++ method's parameters, so a parameter added, dropped
// or moved in a signature has to be changed here as well. In BuscasDadosHorario the last four
// names are wrapped in Out because the method fills those parameters by reference. The seven
// entries are marked with Reads().
void TSMHorarios::PublishConsulta(platform::rpc::MethodTable<TSMHorarios>& t) {
    using platform::rpc::Out;
    t.Publish("BuscasDadosHorario", &TSMHorarios::BuscasDadosHorario,
              {"Linha", "Origem", "Destino", "Embarque", "Desembarque", "Metodo", "DataHoraSaida", "DataAtual",
               "DataViagem", "Poltrona", Out("Sentido"), Out("Categoria_Codigo"), Out("Categoria_Descricao"),
               Out("DataSaida")}).Reads();
    t.Publish("LocalizarHorarioDlg", &TSMHorarios::LocalizarHorarioDlg,
              {"Linha_Codigo", "Horario_Sentido", "Filtro", "Horario_HoraSaida"}).Reads();
    t.Publish("LocalizarViagem", &TSMHorarios::LocalizarViagem,
              {"Viagem_DataInicial", "Viagem_DataFinal", "Linha_Codigo", "Horario_Sentido", "Horario_HoraSaida",
               "Viagem_HoraSaida", "Filtro"}).Reads();
    t.Publish("ConsultarClasseTarifaria", &TSMHorarios::ConsultarClasseTarifaria,
              {"pDataEmissao", "pLinha_Id", "pOrigem_Codigo", "pDestino_Codigo", "ClasseTarifaria"}).Reads();
    t.Publish("ConsultarTempoAtrasoETelemetria", &TSMHorarios::ConsultarTempoAtrasoETelemetria,
              {"pViagem_Id", "pHorario_Id", "pSeccionamento_Codigo", "pDataSaida"}).Reads();
    t.Publish("BuscarDadosViagem", &TSMHorarios::BuscarDadosViagem, {"Linha", "Sentido", "DataViagem", "HoraViagem"})
        .Reads();
    t.Publish("VerificarHorarioRestricao", &TSMHorarios::VerificarHorarioRestricao,
              {"Linha_Codigo", "Origem_Codigo", "Destino_Codigo", "Embarque_Codigo", "Desembarque_Codigo", "Sentido",
               "Categoria_Codigo", "Metodo", "DataHoraSaida", "DataAtual", "Poltrona", "PodeMarcarHorarioBloqueado",
               "Conexao_Id"}).Reads();
}

namespace {

constexpr const char* kErroTransporte = "Erro ao transportar ResultOleVariant: ";

// The packet of a bound read query, with the field-list rule and the failure of the
// service object's ResultOleVariant: clients read these packets with its field types.
Variant PacoteLeitura(TContextoChamada& ctx, platform::Query& q) {
    // The rule is built by the lambda on the first call and kept in a static, so later packets
    // reuse the same object. C++ guards the initialisation of a local static, so concurrent first
    // calls build it once.
    static const platform::FieldListRule regra = [] {
        platform::FieldListRule r;
        r.SizeZeroTypes = {FieldType::Integer, FieldType::Float,    FieldType::Currency, FieldType::Date,
                           FieldType::DateTime, FieldType::TimeStamp, FieldType::Byte};
        return r;
    }();
    // The try covers both the opening of the query and the copy into a packet. A failing statement
    // and a failing conversion therefore reach the caller with the same prefix.
    try {
        // The look-ups of this file hand over a query that is bound but still closed, and it is
        // opened here. A query that is already active is read as it stands instead of being run a
        // second time.
        if (!q.Active()) q.Open();
        return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromDataSet(q, regra)));
    } catch (const std::exception& e) {
        // The text is taken once and used twice: the log line and the exception the client
        // receives then say the same thing.
        const std::string msg = platform::MessageOf(e);
        ctx.InserirLog(kErroTransporte + msg);
        throw platform::Exception(kErroTransporte + msg);
    }
}

// A client's condition on a view: the view's columns only, bare or qualified by the view.
platform::SqlFilterResult ValidarFiltroVisao(const std::string& Filtro, const std::string& visao,
                                             const std::vector<std::string>& colunas) {
    // A blank filter gives a result with empty Sql. The callers test that text before adding their
    // AND, so no dangling operator reaches the statement, and they can call Bind without a test of
    // their own.
    if (platform::Trim(Filtro).empty()) return {};
    platform::SqlFilterRules regras;
    // Each column is allowed under two spellings. For View_Viagem, the column Linha_Codigo goes in
    // as "Linha_Codigo" and as "View_Viagem.Linha_Codigo".
    for (const std::string& c : colunas) {
        regras.Columns.push_back(c);
        regras.Columns.push_back(visao + "." + c);
    }
    return platform::SqlFilter::Validate(Filtro, regras);
}

// "hh:mm" of a time of day.
std::string HoraMinuto(TDateTime t) {
    // Seconds and milliseconds are decoded but dropped, not rounded: 07:05:40 gives "07:05". The
    // look-ups bind this text against the time columns of the views, so a time that carries
    // seconds still finds its minute.
    int h = 0, m = 0, s = 0, ms = 0;
    platform::DecodeTime(t, h, m, s, ms);
    return PadZerosInt(h, 2) + ":" + PadZerosInt(m, 2);
}

// The list has two jobs: it is the SELECT list of LocalizarHorarioDlg and the set of columns a
// client's filter may name. A column added here therefore appears in the client's packet and
// becomes filterable at once, and the order here is the order of the packet's columns.
const std::vector<std::string> kColunasHorario = {
    "Horario_Id",           "Linha_Id",         "Linha_Codigo",         "Linha_Descricao",
    "Horario_Descricao",    "Horario_HoraSaida", "Horario_Sentido",     "TipoVeiculo_Id",
    "TipoVeiculo_DescEmpresa", "TipoVeiculo_DescReduzida", "TipoVeiculo_CategoriaSAT", "Horario_Intermediario",
    "MapaPoltrona_Id",      "MapaPoltrona_Descricao", "MapaPoltrona_Poltronas", "SeccRef_Id",
    "SeccRef_Codigo",       "SeccRef_Nome"};

// As with the schedule columns, this is both the SELECT list of LocalizarViagem and the vocabulary
// of its filter. Horario_HoraSaida and Viagem_HoraSaida are separate columns, and the look-up can
// filter on either or on both.
const std::vector<std::string> kColunasViagem = {
    "Viagem_Id",          "Linha_Id",          "Linha_Codigo",        "Linha_Descricao",   "Empresa_Id",
    "Empresa_Codigo",     "Empresa_Nome",      "Empresa_NomeUsual",   "Viagem_Descricao",  "Viagem_Intermediaria",
    "Horario_HoraSaida",  "Horario_Sentido",   "Viagem_DataSaida",    "Viagem_HoraSaida",  "Viagem_Tipo",
    "Viagem_MapaViagem",  "TipoVeiculo_Id",    "TipoVeiculo_CategoriaSAT", "TipoVeiculo_DescEmpresa"};

// Every name is qualified by the view and the separator goes in front of the items after the
// first: for view V with columns A and B the text is "   V.A,   V.B". An empty list would give an
// empty text and so an invalid SELECT.
std::string ListaColunas(const std::string& visao, const std::vector<std::string>& colunas) {
    std::string s;
    for (const std::string& c : colunas) s += (s.empty() ? "   " : ",   ") + visao + "." + c;
    return s;
}

}  // namespace

// Returns an empty text when the schedule passes and the validator's message when it does not. The
// three text outputs are cleared first, so after a refusal they are empty, not left over from the
// caller. DataSaida is written on success only.
std::string TSMHorarios::BuscasDadosHorario(const std::string& Linha, const std::string& Origem,
                                            const std::string& Destino, const std::string& Embarque,
                                            const std::string& Desembarque, const std::string& Metodo,
                                            TDateTime /*DataHoraSaida*/, TDateTime DataAtual, TDateTime DataViagem,
                                            int32_t /*Poltrona*/, std::string& Sentido,
                                            std::string& Categoria_Codigo, std::string& Categoria_Descricao,
                                            TDateTime& DataSaida) {
    Sentido.clear();
    Categoria_Codigo.clear();
    Categoria_Descricao.clear();
    TKaHorarioVerifica v;
    v.Connection = Contexto().ConexaoMysqlLeitura();
    v.Linha = Linha;
    v.Origem = Origem;
    v.Destino = Destino;
    v.SetEmbarque(Embarque);
    v.SetDesembarque(Desembarque);
    v.DataViagem = DataViagem;
    // Departure date and time are left unset on purpose: the caller knows the travel date, and the
    // departure date is the answer, read back from the same field after Executar.
    v.DataSaida = TDateTime::Unset();
    v.HoraSaida = TDateTime::Unset();
    // The checks are narrowed to these two. VerificarHorarioRestricao does not touch this set and
    // switches on the sales restriction instead, so the two validations can give different
    // verdicts on one schedule.
    v.Validacao = {hvBloqueio, hvCancelamento};
    // The comparison is exact, so an empty text, another letter case or an unknown name falls to
    // hvDataViagem.
    v.Metodo = Metodo == "hvDataSaida" ? hvDataSaida : hvDataViagem;
    v.DataRef = DataAtual;
    if (!v.Executar()) return v.MsgErro();
    Categoria_Codigo = v.Categoria;
    Sentido = v.Sentido();
    DataSaida = v.DataSaida;
    return {};
}

// The statement grows with the conditions that were given, and the binding below repeats the same
// tests. The two halves must stay in step: a placeholder without its value, or a value without its
// placeholder, breaks the query.
Variant TSMHorarios::LocalizarHorarioDlg(const std::string& Linha_Codigo, const std::string& Horario_Sentido,
                                         const std::string& Filtro, TDateTime Horario_HoraSaida) {
    const platform::SqlFilterResult filtro = ValidarFiltroVisao(Filtro, "View_Horario", kColunasHorario);
    // The line code is a fixed condition here, so an empty code is compared as an empty text.
    // LocalizarViagem differs: there an empty code drops the condition and trips of other lines
    // are listed too.
    std::string sql = "SELECT " + ListaColunas("View_Horario", kColunasHorario) +
                      " FROM View_Horario WHERE View_Horario.Linha_Codigo = :Linha_Codigo";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    if (!Horario_Sentido.empty()) sql += " AND View_Horario.Horario_Sentido = :Horario_Sentido";
    // Zero stands for "no time given". Midnight has the same value, so a time of 00:00 adds no
    // condition.
    if (double(Horario_HoraSaida) != 0) sql += " AND View_Horario.Horario_HoraSaida = :Horario_HoraSaida";
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(sql);
    q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    // The filter brings placeholders of its own, which exist only once SetSQL has received the
    // full text; that is why binding comes after it.
    filtro.Bind(*q);
    if (!Horario_Sentido.empty()) q->ParamByName("Horario_Sentido").SetAsString(Horario_Sentido);
    if (double(Horario_HoraSaida) != 0)
        q->ParamByName("Horario_HoraSaida").SetAsString(HoraMinuto(Horario_HoraSaida));
    return PacoteLeitura(Contexto(), *q);
}

// Lists trips whose departure day lies between two dates, both included: the same day given twice
// lists that day alone. The other conditions are optional and are joined with AND, so a schedule
// time and a trip time given together must both hold.
Variant TSMHorarios::LocalizarViagem(TDateTime Viagem_DataInicial, TDateTime Viagem_DataFinal,
                                     const std::string& Linha_Codigo, const std::string& Horario_Sentido,
                                     TDateTime Horario_HoraSaida, TDateTime Viagem_HoraSaida,
                                     const std::string& Filtro) {
    const platform::SqlFilterResult filtro = ValidarFiltroVisao(Filtro, "View_Viagem", kColunasViagem);
    std::string sql = " SELECT " + ListaColunas("View_Viagem", kColunasViagem) +
                      " FROM View_Viagem WHERE View_Viagem.Viagem_DataSaida BETWEEN :DataInicial AND :DataFinal";
    if (!Linha_Codigo.empty()) sql += " AND View_Viagem.Linha_Codigo = :Linha_Codigo";
    if (!Horario_Sentido.empty()) sql += " AND View_Viagem.Horario_Sentido = :Horario_Sentido";
    if (double(Horario_HoraSaida) != 0) sql += " AND View_Viagem.Horario_HoraSaida = :Horario_HoraSaida";
    if (double(Viagem_HoraSaida) != 0) sql += " AND View_Viagem.Viagem_HoraSaida = :Viagem_HoraSaida";
    if (!filtro.Sql.empty()) sql += " AND " + filtro.Sql;
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(sql);
    // DateOf cuts the time of day off both limits. The range then works on whole days, whatever
    // time the client's values carry.
    q->ParamByName("DataInicial").SetAsDate(platform::DateOf(Viagem_DataInicial));
    q->ParamByName("DataFinal").SetAsDate(platform::DateOf(Viagem_DataFinal));
    if (!Linha_Codigo.empty()) q->ParamByName("Linha_Codigo").SetAsString(Linha_Codigo);
    if (!Horario_Sentido.empty()) q->ParamByName("Horario_Sentido").SetAsString(Horario_Sentido);
    // The time goes in as "hh:mm" text, not as a time value: 0.3125 of a day is 7.5 hours and is
    // bound as "07:30".
    if (double(Horario_HoraSaida) != 0)
        q->ParamByName("Horario_HoraSaida").SetAsString(HoraMinuto(Horario_HoraSaida));
    if (double(Viagem_HoraSaida) != 0)
        q->ParamByName("Viagem_HoraSaida").SetAsString(HoraMinuto(Viagem_HoraSaida));
    filtro.Bind(*q);
    return PacoteLeitura(Contexto(), *q);
}

// Finds the fare class valid on the issue date for a line and a stretch. True comes with the
// object filled, false with the pointer reset, so a caller that keeps one pointer for several
// questions cannot read the previous class after a miss.
bool TSMHorarios::ConsultarClasseTarifaria(TDateTime pDataEmissao, int32_t pLinha_Id,
                                           const std::string& pOrigem_Codigo, const std::string& pDestino_Codigo,
                                           std::shared_ptr<TClasseTarifaria>& ClasseTarifaria) {
    auto q = Contexto().CriarADQueryGravacao();
    q->SetSQL(
        "SELECT Classe.Id, Classe.Descricao, Classe.PercentualLight, Classe.PercentualStandard, "
        "Classe.PercentualPremium "
        "FROM (SELECT ClasseTarifaria.*, "
        "EXISTS (SELECT 1 FROM ClasseTarifariaLinha WHERE ClasseTarifariaLinha.ClasseTarifaria_Id = "
        "ClasseTarifaria.Id) AS ExisteLinha, "
        "EXISTS (SELECT 1 FROM ClasseTarifariaItinerario WHERE ClasseTarifariaItinerario.ClasseTarifaria_Id = "
        "ClasseTarifaria.Id) AS ExisteItinerario "
        "FROM ClasseTarifaria WHERE ClasseTarifaria.Confirmado AND ClasseTarifaria.DataVigenciaInicial <= :Data "
        "AND ClasseTarifaria.DataVigenciaFinal >= :Data) AS Classe "
        "LEFT JOIN ClasseTarifariaLinha ON ClasseTarifariaLinha.ClasseTarifaria_Id = Classe.Id "
        "LEFT JOIN ClasseTarifariaItinerario ON ClasseTarifariaItinerario.ClasseTarifaria_Id = Classe.Id "
        "LEFT JOIN Seccionamento Origem ON Origem.Codigo = :Origem_Codigo "
        "LEFT JOIN Localidade LocalidadeOrigem ON LocalidadeOrigem.Id = Origem.Localidade_Id "
        "LEFT JOIN Seccionamento Destino ON Destino.Codigo = :Destino_Codigo "
        "LEFT JOIN Localidade LocalidadeDestino ON LocalidadeDestino.Id = Destino.Localidade_Id "
        "WHERE (Classe.TipoTrecho = 'Ambos' "
        "OR (Classe.TipoTrecho = 'Estadual' AND LocalidadeOrigem.UF_Id = LocalidadeDestino.UF_Id) "
        "OR (Classe.TipoTrecho NOT IN ('Ambos', 'Estadual') AND LocalidadeOrigem.UF_Id <> LocalidadeDestino.UF_Id)) "
        "AND (NOT Classe.ExisteLinha OR ClasseTarifariaLinha.Linha_Id = :Linha_Id) "
        "AND (NOT Classe.ExisteItinerario OR ("
        "ClasseTarifariaItinerario.Seccionamento_Id_Inicial IN ((SELECT Id FROM Seccionamento WHERE Codigo = "
        ":Origem_Codigo), (SELECT Id FROM Seccionamento WHERE Codigo = :Destino_Codigo)) "
        "AND ClasseTarifariaItinerario.Seccionamento_Id_Final IN ((SELECT Id FROM Seccionamento WHERE Codigo = "
        ":Origem_Codigo), (SELECT Id FROM Seccionamento WHERE Codigo = :Destino_Codigo)))) "
        // Several classes may serve a stretch: the lowest id decides, the same every time.
        "ORDER BY Classe.Id LIMIT 1");
    // Both ends of the validity are inclusive and the date carries no time of day, so a ticket
    // issued on the last valid day still finds the class.
    q->ParamByName("Data").SetAsDate(platform::DateOf(pDataEmissao));
    q->ParamByName("Linha_Id").SetAsInteger(pLinha_Id);
    q->ParamByName("Origem_Codigo").SetAsString(pOrigem_Codigo);
    q->ParamByName("Destino_Codigo").SetAsString(pDestino_Codigo);
    // The failure is raised again as a plain Exception with a readable prefix. Its message travels
    // on, its original type does not.
    try {
        q->Open();
    } catch (const std::exception& e) {
        throw platform::Exception("Problemas ao consultar classe tarifária: " + platform::MessageOf(e));
    }
    if (q->IsEmpty()) {
        ClasseTarifaria.reset();
        return false;
    }
    // An object the caller sends is filled in place, so other holders of the same pointer see the
    // new values. TMemoria::Classe passes a fresh object and keeps a copy for that reason.
    if (!ClasseTarifaria) ClasseTarifaria = std::make_shared<TClasseTarifaria>();
    ClasseTarifaria->Id = q->FieldByName("Id").AsInteger();
    ClasseTarifaria->Descricao = q->FieldByName("Descricao").AsString();
    ClasseTarifaria->PercentualLight = q->FieldByName("PercentualLight").AsCurrency();
    ClasseTarifaria->PercentualStandard = q->FieldByName("PercentualStandard").AsCurrency();
    ClasseTarifaria->PercentualPremium = q->FieldByName("PercentualPremium").AsCurrency();
    return true;
}

// The inner query picks the trip's active stop with a vehicle record that lies furthest along the
// route, by descending KmPercurso. The outer one subtracts the planned departure at that stop from
// the recorded one: planned 10:00 and recorded 10:12 gives 12, recorded 09:55 gives -5. Trips of
// type 'Extra' take the planned time from the trip, the others from the schedule and the trip's
// date. Without a vehicle record the packet has no rows.
Variant TSMHorarios::ConsultarTempoAtrasoETelemetria(int32_t pViagem_Id, int32_t /*pHorario_Id*/,
                                                     const std::string& /*pSeccionamento_Codigo*/,
                                                     TDateTime /*pDataSaida*/) {
    // The id is an integer the marshalling already checked: written as a number, it can
    // only ever be a number.
    return Contexto().ResultOleVariant(
        "SELECT Ultima.Codigo, Ultima.Nome, "
        "TIMESTAMPDIFF(MINUTE, IF(Ultima.Viagem_Tipo <> 'Extra', "
        "Func_HorarioSaidaLocal(Ultima.Horario_Id, Ultima.Viagem_DataSaida, Ultima.Seccionamento_Id), "
        "Func_ViagemSaidaLocal(Ultima.Viagem_Id, Ultima.Seccionamento_Id)), Ultima.DataHoraSaida) AS TempoAtraso, "
        "Ultima.TemTelemetria "
        "FROM (SELECT Seccionamento.Id AS Seccionamento_Id, Seccionamento.Codigo, Seccionamento.Nome, "
        "Horario.Id AS Horario_Id, Viagem.Id AS Viagem_Id, Viagem.Tipo AS Viagem_Tipo, "
        "Viagem.DataSaida AS Viagem_DataSaida, "
        "TIMESTAMP(CarroTransito.DataSaida, CarroTransito.HoraSaida) AS DataHoraSaida, "
        "IF(CarroTransito.Importado, 'Sim', 'Não') AS TemTelemetria, "
        "Func_LinhaKmPercurso(Linha.Codigo, Seccionamento.Codigo, Horario.Sentido) AS KmSeccionamento, "
        "LinhaKmTempo.KmPercurso "
        "FROM Viagem "
        "JOIN Horario ON Horario.Id = Viagem.Horario_Id "
        "JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "JOIN ViagemItem ON ViagemItem.Viagem_Id = Viagem.Id AND ViagemItem.Ativa "
        "JOIN ComplementoRota ON ComplementoRota.Id = ViagemItem.ComplementoRota_Id "
        "JOIN Seccionamento ON Seccionamento.Id = ComplementoRota.Seccionamento_Id "
        "JOIN ItinerarioLinhaRota ON ItinerarioLinhaRota.Linha_Id = Linha.Id "
        "JOIN LinhaKmTempo ON LinhaKmTempo.ItinerarioLinhaRota_Id = ItinerarioLinhaRota.Id "
        "AND LinhaKmTempo.ComplementoRota_Id = ComplementoRota.Id "
        "AND LinhaKmTempo.Sentido = IF(Horario.Sentido = 'Ida', '1', '2') "
        "LEFT JOIN CarroTransito ON CarroTransito.ViagemItem_Id = ViagemItem.Id "
        "WHERE Viagem.Id = " +
        std::to_string(pViagem_Id) +
        " AND CarroTransito.Id IS NOT NULL "
        "AND Func_LinhaKmPercurso(Linha.Codigo, Seccionamento.Codigo, Horario.Sentido) >= LinhaKmTempo.KmPercurso "
        "ORDER BY LinhaKmTempo.KmPercurso DESC LIMIT 1) AS Ultima");
}

// Considers trips flagged Intermediaria only, and needs line, direction, day and time to match
// exactly. Several trips may fit; the packet then has a row for each, with its id and description.
Variant TSMHorarios::BuscarDadosViagem(const std::string& Linha, const std::string& Sentido, TDateTime DataViagem,
                                       TDateTime HoraViagem) {
    auto q = Contexto().CriarADQueryLeitura();
    q->SetSQL(
        "SELECT Viagem.Id, Func_ViagemDescricao(Viagem.Id) AS Descricao FROM Viagem "
        "JOIN Horario ON Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "
        "WHERE Viagem.Intermediaria AND Linha.Codigo = :Linha AND Horario.Sentido = :Sentido "
        "AND Viagem.DataSaida = :DataSaida AND Viagem.HoraSaida = :HoraSaida");
    q->ParamByName("Linha").SetAsString(Linha);
    q->ParamByName("Sentido").SetAsString(Sentido);
    // Day and time are bound apart because the table keeps them in two columns. DateOf and TimeOf
    // drop the half that does not belong, so a full date and time in either parameter does no
    // harm.
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(DataViagem));
    q->ParamByName("HoraSaida").SetAsTime(platform::TimeOf(HoraViagem));
    return PacoteLeitura(Contexto(), *q);
}

// Validates one departure with the sales restriction switched on. As in BuscasDadosHorario, an
// empty text means the sale may go on and anything else is the message to show. Here the
// departure's date and time are given by the caller instead of being looked up, and the check runs
// on the write connection.
std::string TSMHorarios::VerificarHorarioRestricao(
    const std::string& Linha_Codigo, const std::string& Origem_Codigo, const std::string& Destino_Codigo,
    const std::string& Embarque_Codigo, const std::string& Desembarque_Codigo, const std::string& Sentido,
    const std::string& Categoria_Codigo, const std::string& Metodo, TDateTime DataHoraSaida, TDateTime DataAtual,
    int32_t Poltrona, bool PodeMarcarHorarioBloqueado, int32_t Conexao_Id) {
    TKaHorarioVerifica v;
    v.Connection = Contexto().ConexaoMysqlGravacao();
    v.Linha = Linha_Codigo;
    v.Origem = Origem_Codigo;
    v.Destino = Destino_Codigo;
    v.SetEmbarque(Embarque_Codigo);
    v.SetDesembarque(Desembarque_Codigo);
    v.SetSentido(Sentido);
    v.DataSaida = platform::DateOf(DataHoraSaida);
    v.HoraSaida = DataHoraSaida;
    v.Categoria = Categoria_Codigo;
    v.Poltrona = Poltrona;
    v.Conexao_Id = Conexao_Id;
    // The restriction is checked for the seat, category and connection set above.
    // PodeMarcarHorarioBloqueado hands on the caller's decision about blocked schedules.
    v.VerificaRestricao = true;
    v.PodeMarcarHorarioBloqueado = PodeMarcarHorarioBloqueado;
    v.Metodo = Metodo == "hvDataSaida" ? hvDataSaida : hvDataViagem;
    v.DataRef = DataAtual;
    // The caller gets a verdict and no price, so the fare look-up is switched off.
    v.ConsultaTarifa = false;
    v.AutorizarRecursoDesembarqueAposDestino = false;
    return v.Executar() ? std::string() : v.MsgErro();
}

// Sums what the tickets of one departure brought in. TMemoria::CarregarViagens holds the same sum
// and the same ticket conditions for many departures at once, so a change to one must be made in
// the other, or a row's revenue would depend on which of them answered.
Currency TSMHorarios::BuscarReceitaViagem(const TKaHorario& Horario) {
    auto q = Contexto().CriarADQueryGravacao();
    // Each amount is wrapped in IFNULL because one NULL would turn the whole ticket's sum into
    // NULL and SUM would skip the ticket. A fare of 80, insurance of 2, no toll and a discount of
    // 10 count as 72. Discounts come from a subquery, not a join: a ticket with two discount items
    // would otherwise be counted twice.
    q->SetSQL(
        "SELECT SUM(IFNULL(Passagem.Tarifa, 0) + IFNULL(MSGPA50Complemento.IntermediacaoValor, 0) + "
        "IFNULL(MSGPA50Complemento.TaxaServicoValor, 0) + IFNULL(Passagem.Seguro, 0) + IFNULL(Passagem.Pedagio, 0) + "
        "IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.TaxaEmb, 0) - "
        "IFNULL((SELECT SUM(IFNULL(DescontoItem.ValorDesconto, 0)) FROM DaRod.DescontoItem "
        "WHERE DescontoItem.Empresa = Passagem.Codigo AND DescontoItem.Modelo = TRIM(Passagem.Modelo) "
        "AND DescontoItem.Serie = TRIM(Passagem.Serie) AND DescontoItem.Bilhete = Passagem.Bilhete), 0)) AS Receita "
        "FROM DaRod.MSGPA50 Passagem "
        "LEFT JOIN DaROD.MSGPA50Complemento ON MSGPA50Complemento.MSGPA50_Id = Passagem.Id "
        "WHERE Passagem.CodLin = :Linha AND Passagem.Sentido = :Sentido AND Passagem.Saida = :DataSaida "
        "AND Passagem.HorInic = :HoraSaida AND Passagem.TipoBilh NOT IN ('13', '24', '25') "
        "AND Passagem.Poltrona IS NOT NULL AND Passagem.SitBilh = 'N'");
    q->ParamByName("Linha").SetAsString(Horario.Linha ? Horario.Linha->Codigo : std::string());
    // The ticket table stores the direction as a digit: "Ida", in any letter case, is "1", and any
    // other text is "2".
    q->ParamByName("Sentido").SetAsString(EqualsIgnoreCase(Horario.Sentido(), "Ida") ? "1" : "2");
    q->ParamByName("DataSaida").SetAsDate(platform::DateOf(Horario.DataSaidaRef));
    q->ParamByName("HoraSaida").SetAsTime(platform::TimeOf(Horario.HoraSaidaRef));
    q->Open();
    // A SUM without GROUP BY returns one row even when no ticket matches, and its value is then
    // NULL. The NULL test is therefore what turns "nothing sold" into zero.
    return q->IsEmpty() || q->Fields(0).IsNull() ? Currency() : q->Fields(0).AsCurrency();
}

// The kilometres are carried as Currency, like the revenue they are divided into. A missing or
// NULL answer becomes zero, and the lists test for more than zero before they divide.
Currency TSMHorarios::BuscarKmTotalViagem(const TKaHorario& Horario) {
    auto q = Contexto().CriarADQueryGravacao();
    q->SetSQL("SELECT Func_ViagemKmTotal(:Viagem_Id) AS KmTotal");
    q->ParamByName("Viagem_Id").SetAsInteger(Horario.Viagem_Id);
    q->Open();
    return Currency::FromDouble(q->IsEmpty() || q->Fields(0).IsNull() ? 0.0 : q->Fields(0).AsFloat());
}

// Tries three sources in turn: the stops of the loaded seat map, which cost no database call, then
// the database, then the code itself. The caller so gets something to show even for an unknown
// stop.
std::string TSMHorarios::BuscarNomeSeccionamento(const std::string& Codigo) {
    if (FMapaLugar)
        if (const TKaMapaLugarSecc* s = FMapaLugar->SeccLista.BuscarCodigo(Codigo)) return s->Nome;
    const std::string nome = NomeDoSeccionamento(*Contexto().ConexaoMysqlLeitura(), Codigo);
    // An empty name means the database had none; the code is returned in its place.
    return nome.empty() ? Codigo : nome;
}
