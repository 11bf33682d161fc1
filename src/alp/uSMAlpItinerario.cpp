// uSMAlp, itineraries: a reservation ticket turned into an ALP itinerary (repriced through
// the fare pipeline, elderly half fare or the contract's terms), the itinerary's
// discounts, additions and passengers, and the look-ups that find the ALP of a
// reservation and check a ticket against the ALP's pending itineraries.
//
// Contract percentages apply to the fare the itinerary would record without a contract
// (TarifaGravar for a category "03" seat when the pipeline gives one, else TarifaReal).
#include <string>

#include "alp/uAlpComum.h"
#include "alp/uSMAlp.h"
#include "base/KaNumbers.h"
#include "base/uTipo_Tarifa.h"
#include "host/uDonoVenda.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/core/Exception.h"
#include "platform/core/Convert.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "host/uDadosReferencia.h"
#include "sales/queries/uConsultasRegrasVenda.h"

using platform::Currency;
using platform::TDateTime;
using platform::Variant;

namespace {

using alp::kChavePassagem;

// Returns one of two fixed names. Callers join the result into their SQL text, so the Tipo a
// client sends must pass through here and never be joined itself. The comparison is exact, and any
// type other than "Requisitada" gets AlpPassagemPassageiro.
const char* TabelaPassageiros(const std::string& Tipo) {
    return Tipo == "Requisitada" ? "AlpRequisitadaPassageiro" : "AlpPassagemPassageiro";
}

// Half of a value, to the money type's last decimal, ties to even.
Currency Metade(Currency v) {
    // Works on the raw integer of the money type, so no floating point is involved. Division cuts
    // towards zero, and an odd raw value is then moved away from zero only if the half is odd: raw
    // 5 gives 2, raw 7 gives 4 and raw -7 gives -4.
    int64_t r = v.Raw();
    int64_t h = r / 2;
    if (r % 2 != 0 && (h % 2 != 0)) h += (r > 0 ? 1 : -1);
    return Currency::FromRaw(h);
}

// The share is rounded to two decimals before the caller adds it to the fare or takes it off: 7
// percent of 85.30 is 5.971 and gives 5.97.
Currency Percentual(Currency base, Currency percentual) {
    return Currency::FromDouble(
        double(RoundDecimals((long double)base.ToDouble() * (long double)percentual.ToDouble() / 100.0L, 2)));
}

// An Id of 0 with an empty name means that no agency has the code.
struct TAgencia {
    int32_t Id = 0;
    std::string Nome;
};

// An unknown code is not an error here; the caller gets the default TAgencia and has to look at Id
// if it matters.
TAgencia Agencia(platform::Connection& c, const std::string& codigo) {
    platform::Query q(&c);
    q.SetSQL("SELECT Id, Nome FROM Seccionamento WHERE Codigo = :Codigo");
    q.ParamByName("Codigo").SetAsString(codigo);
    q.Open();
    TAgencia a;
    if (!q.IsEmpty()) {
        a.Id = q.Fields(0).AsInteger();
        a.Nome = q.Fields(1).AsString();
    }
    return a;
}

// Reads the first column of the first row, with no row and null both giving 0, so a caller cannot
// tell these from a stored 0. The statement must name its one parameter :Id.
int32_t Inteiro(platform::Connection& c, const std::string& sql, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.Open();
    return q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

// Runs a statement whose only parameter is :Id. It opens no transaction, so it takes part in one
// the caller has open on the same connection, as in ExcluirAlpPassagemBPe.
void Executar(platform::Connection& c, const std::string& sql, int32_t id) {
    platform::Query q(&c);
    q.SetSQL(sql);
    q.ParamByName("Id").SetAsInteger(id);
    q.ExecSQL();
}

// The table name becomes part of the SQL text, so it must be one of the names known to this code;
// the passenger's data is bound as parameters. No ownership is checked here: each caller does that
// before it gets this far.
void InserirPassageiro(platform::Connection& c, const std::string& tabela, int32_t AlpPassagem_Id,
                       const std::string& Nome, const std::string& CPF, const std::string& OrgExp,
                       const std::string& NumDoc, const Variant& DataNascimento) {
    platform::Query q(&c);
    q.SetSQL("INSERT INTO " + tabela +
             " (AlpPassagem_Id, Nome, CPF, OrgExp, NumDoc, DataNascimento) VALUES (:AlpPassagem_Id, :Nome, :CPF, "
             ":OrgExp, :NumDoc, :DataNascimento)");
    q.ParamByName("AlpPassagem_Id").SetAsInteger(AlpPassagem_Id);
    q.ParamByName("Nome").SetAsString(Nome);
    q.ParamByName("CPF").SetAsString(CPF);
    q.ParamByName("OrgExp").SetAsString(OrgExp);
    q.ParamByName("NumDoc").SetAsString(NumDoc);
    // Without a birth date the parameter is cleared with its type given, so the column receives a
    // null date and not a zero one.
    if (DataNascimento.IsEmpty()) q.ParamByName("DataNascimento").Clear(platform::FieldType::Date);
    else q.ParamByName("DataNascimento").SetAsDate(platform::DateOf(DataNascimento.AsDateTime()));
    q.ExecSQL();
}

// `leitura` chooses the read connection, otherwise the write connection is used. The statement
// takes a single :Id, and the query is passed on without being opened here.
Variant Pacote(const std::string& sql, int32_t id, bool leitura) {
    auto q = leitura ? VelumarServidor->CriarADQueryLeitura() : VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(sql);
    q->ParamByName("Id").SetAsInteger(id);
    return VelumarServidor->ResultOleVariantQuery(*q);
}

// The contract's passengers as the client dataset gives them: their ids (the first
// column) left empty.
Variant SemIds(platform::Query& q) {
    // The packet is copied row by row with the same fields, and only the first value of each row
    // is blanked. Id must therefore stay the first column in the statements that feed this
    // function. InserirPassageirosAlp takes a row with an empty Id as a new passenger, so rows
    // from here would be inserted if sent back to it.
    auto p = platform::DataPacket::FromVariant(VelumarServidor->ResultOleVariantQuery(q));
    auto saida = std::make_shared<platform::DataPacket>(p->Fields());
    for (size_t r = 0; r < p->RowCount(); ++r) {
        auto row = p->Row(r);
        std::vector<Variant> v(row.begin(), row.end());
        v[0] = Variant::Null();
        saida->AppendRow(std::move(v));
    }
    return Variant(std::shared_ptr<const platform::DataPacket>(std::move(saida)));
}

}  // namespace

void TSMAlp::PublishItinerario(platform::rpc::MethodTable<TSMAlp>& t) {
    namespace rule = platform::rpc::rule;
    // The two texts follow the check each method makes. The three inserts call
    // VerificarItinerarioExistenteDoPrincipal and carry this one; the deletions and
    // VerificarIncluirPassageirosAlpReserva call VerificarAlpPassagemDoPrincipal and carry the
    // next one. A method that changes its check should change its text too.
    constexpr const char* kRegraItinerarioExistente =
        "the itinerary must exist (an id that names no itinerary is refused) and its ALP be "
        "of the principal's agency (its issuing agency; none recorded: refused)";
    constexpr const char* kRegraItinerario =
        "the itinerary's ALP must be of the principal's agency (its issuing agency; none "
        "recorded: refused)";
    t.Publish("GravarReservaItinerario", &TSMAlp::GravarReservaItinerario,
              {"Alp_Id", "Reserva_Id", "Funcionario_Id", "Seccionamento_Codigo", "FContrato", "ConexaoViagem_Id",
               "ConexaoEmbarque", "ConexaoDesembarque"})
        .Writes(rule::Owner,
                "the ALP's issuing agency must be the principal's (none recorded: refused); the itinerary "
                "is priced by the server from the reservation ticket");
    t.Publish("InserirAdicionais", &TSMAlp::InserirAdicionais, {"AlpPassagem_Id", "TipoAdicionalTarifa_Id", "Valor"})
        .Writes(rule::Owner, kRegraItinerarioExistente);
    t.Publish("DeletarAdicionais", &TSMAlp::DeletarAdicionais, {"AlpPassagem_Id"})
        .Writes(rule::Owner, kRegraItinerario);
    t.Publish("InserirDescontos", &TSMAlp::InserirDescontos, {"AlpPassagem_Id", "Tipo", "TipoTarifa", "Valor"})
        .Writes(rule::Owner, kRegraItinerarioExistente);
    t.Publish("DeletarDescontos", &TSMAlp::DeletarDescontos, {"AlpPassagem_Id"})
        .Writes(rule::Owner, kRegraItinerario);
    t.Publish("CarregarPassageirosAlp", &TSMAlp::CarregarPassageirosAlp, {"AlpPassagem_Id", "Tipo"})
        .Reads();
    t.Publish("InserirPassageirosAlp", &TSMAlp::InserirPassageirosAlp, {"cds", "AlpPassagem_Id", "Tipo"})
        .Writes(rule::Owner, kRegraItinerarioExistente);
    t.Publish("VerificarIncluirPassageirosAlpReserva", &TSMAlp::VerificarIncluirPassageirosAlpReserva,
              {"Reserva_Id", "Nome", "Documento", "NumDoc", "OrgExp", "DataNascimento"})
        .Writes(rule::Owner, kRegraItinerario);
    t.Publish("CarregarPassageirosRequisitada", &TSMAlp::CarregarPassageirosRequisitada, {"Alp_Id"})
        .Reads();
    t.Publish("CarregarPassageirosRequisitadaItinerario", &TSMAlp::CarregarPassageirosRequisitadaItinerario,
              {"AlpPassagem_Id"})
        .Reads();
    t.Publish("ExcluirAlpPassagemRequisicao", &TSMAlp::ExcluirAlpPassagemRequisicao, {"AlpPassagem_Id"})
        .Writes(rule::Owner, kRegraItinerario);
    t.Publish("ExcluirAlpPassagemBPe", &TSMAlp::ExcluirAlpPassagemBPe, {"ALPPassagem_Id"})
        .Writes(rule::Owner, kRegraItinerario);
    t.Publish("ValorDefinidoContrato", &TSMAlp::ValorDefinidoContrato, {"AlpPassagem_Id"})
        .Reads();
    t.Publish("CarregarALP_Id", &TSMAlp::CarregarALP_Id, {"sCodigo", "sModelo", "sSerie", "sNumero"})
        .Reads();
    t.Publish("VerificarReservaAlpTelevendaWeb", &TSMAlp::VerificarReservaAlpTelevendaWeb,
              {"Empresa", "Modelo", "Serie", "Bilhete"})
        .Reads();
    t.Publish("ValidarPassagemItinerario", &TSMAlp::ValidarPassagemItinerario,
              {"Alp_Id", "Codigo", "Modelo", "Serie", "Bilhete"})
        .Reads();
    t.Publish("VerificaItinerarioAdicional", &TSMAlp::VerificaItinerarioAdicional, {"Id"})
        .Reads();
    t.Publish("VerificaItinerarioDesconto", &TSMAlp::VerificaItinerarioDesconto, {"Id"})
        .Reads();
    t.Publish("ALPPassagemItinerarioTrechoFederal", &TSMAlp::ALPPassagemItinerarioTrechoFederal, {"iALPPassagem_Id"})
        .Reads();
    t.Publish("ExisteAlpPassagemEmitida", &TSMAlp::ExisteAlpPassagemEmitida, {"pAlpPassagem_Id"})
        .Reads();
    t.Publish("ExisteAlpPassagemBPeAutorizado", &TSMAlp::ExisteAlpPassagemBPeAutorizado, {"ALPPassagem_Id"})
        .Reads();
}

// Reads the reservation ticket, has the pipeline price it again, chooses the fare to record, and
// writes the AlpPassagem row with its dependent rows. Everything after the ALP's flags are read
// happens in one transaction, so a failure at any step leaves neither a half-written itinerary nor
// a changed ticket.
void TSMAlp::GravarReservaItinerario(int32_t Alp_Id, int32_t Reserva_Id, int32_t, const std::string&,
                                     const TContrato& FContrato, int32_t, const std::string&, const std::string&) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    alp::VerificarAlpDoPrincipal(c, Alp_Id);
    bool idoso = false, melhorIdade = false;
    std::string tipoAlp;
    {
        // The elderly flags come from the ALP and not from the ticket, and a null flag counts as
        // false. Tipo decides later whether the ticket's own prices are rewritten and which table
        // takes the passenger.
        platform::Query q(&c);
        q.SetSQL("SELECT Idoso, IdosoMelhorIdade, Tipo FROM Alp WHERE Id = :Id");
        q.ParamByName("Id").SetAsInteger(Alp_Id);
        q.Open();
        if (q.IsEmpty()) throw platform::Exception("ALP não encontrada.");
        idoso = !q.Fields(0).IsNull() && q.Fields(0).AsInteger() == 1;
        melhorIdade = !q.Fields(1).IsNull() && q.Fields(1).AsInteger() == 1;
        tipoAlp = q.Fields(2).AsString();
    }
    platform::Transaction t(c);
    try {
        platform::Query r(&c);
        // The trip is found by line, departure date, departure time and direction, with the lowest
        // Id taken if several fit. The complement is a left join, so a ticket without one is still
        // found and just has no birth date.
        r.SetSQL("SELECT Passagem.*, Complemento.PassageiroDataNascimento AS DataNascimento, (SELECT Viagem.Id FROM "
                 "Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id JOIN Linha ON Linha.Id = Horario.Linha_Id "
                 "WHERE Linha.Codigo = Passagem.CodLin AND Viagem.DataSaida = Passagem.Saida AND Viagem.HoraSaida = "
                 "Passagem.HorInic AND Horario.Sentido = IF(Passagem.Sentido = '1', 'IDA', 'VOLTA') ORDER BY "
                 "Viagem.Id LIMIT 1) AS ViagemReserva_Id, STR_TO_DATE(Passagem.Viagem, '%Y-%m-%d') AS ViagemData, (SELECT S.Id FROM Seccionamento S WHERE S.Codigo = "
                 "Passagem.CodAgExt LIMIT 1) AS Agencia_Id FROM DaRod.MSGPA50 AS Passagem LEFT JOIN "
                 "DaRod.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id WHERE "
                 "Passagem.Id = :Id");
        r.ParamByName("Id").SetAsInteger(Reserva_Id);
        r.Open();
        if (r.IsEmpty()) throw platform::Exception("Reserva não encontrada.");
        const std::string codOrig = r.FieldByName("CodOrig").AsString();
        const std::string codDes = r.FieldByName("CodDes").AsString();
        const std::string codEmb = r.FieldByName("CodEmb").AsString();
        const std::string desemb = r.FieldByName("Desemb").AsString();
        const std::string categ = r.FieldByName("Categ").AsString();
        const std::string linha = r.FieldByName("CodLin").AsString();
        const std::string sentido = platform::Trim(r.FieldByName("Sentido").AsString());
        // 0 stands for a ticket that matches no trip; the itinerary is still priced and recorded.
        const int32_t viagem =
            r.FieldByName("ViagemReserva_Id").IsNull() ? 0 : r.FieldByName("ViagemReserva_Id").AsInteger();
        const int32_t agencia = r.FieldByName("Agencia_Id").IsNull() ? 0 : r.FieldByName("Agencia_Id").AsInteger();
        // Origin and destination go into AlpPassagem, boarding and alighting points into
        // AlpPassagemRecurso. Only the ids are used here.
        const TAgencia origem = Agencia(c, codOrig), destino = Agencia(c, codDes);
        const TAgencia embarque = Agencia(c, codEmb), desembarque = Agencia(c, desemb);

        // This object carries the request into the pipeline and the answer back. The fields set
        // below are the request; TarifaCalculada, Seguro, TaxaEmbarque, Adicional, Pedagio,
        // DescontoRecurso, AdicionalLista and MsgErro are read only after the call.
        TTarifaV1 tf;
        tf.BuscarLinhaEstadual = true;
        tf.Origem_Codigo = codOrig;
        tf.Destino_Codigo = codDes;
        tf.Embarque_Codigo = codEmb;
        tf.Desembarque_Codigo = desemb;
        tf.Categoria_Codigo = categ;
        tf.Linha_Codigo = linha;
        {
            // The line's id has to be known before the timetable look-up that follows, which
            // searches by it.
            platform::Query l(&c);
            l.SetSQL("SELECT Id FROM Linha WHERE Codigo = :Codigo");
            l.ParamByName("Codigo").SetAsString(linha);
            l.Open();
            tf.Linha_Id = l.IsEmpty() ? 0 : l.Fields(0).AsInteger();
        }
        // A missing time becomes the zero date-time, which TimeOf turns into midnight for the
        // timetable search and the departure time.
        const TDateTime horInic = r.FieldByName("HorInic").IsNull() ? TDateTime() : r.FieldByName("HorInic").AsDateTime();
        {
            // The timetable is found by line, direction and time of departure from the line's
            // start. The lowest Id wins, so the same ticket gives the same timetable each time,
            // and 0 means that none fits.
            platform::Query h(&c);
            h.SetSQL("SELECT Id FROM Horario WHERE Linha_Id = :Linha_Id AND Sentido = :Sentido AND HoraSaida = "
                     ":HoraSaida ORDER BY Id LIMIT 1");
            h.ParamByName("Linha_Id").SetAsInteger(tf.Linha_Id);
            h.ParamByName("Sentido").SetAsString(sentido == "1" ? "Ida" : "Volta");
            h.ParamByName("HoraSaida").SetAsTime(platform::TimeOf(horInic));
            h.Open();
            tf.Horario_Id = h.IsEmpty() ? 0 : h.Fields(0).AsInteger();
        }
        tf.Agencia_Id = agencia;
        tf.Agencia_Codigo = r.FieldByName("CodAgExt").AsString();
        tf.Viagem_Id = viagem;
        tf.eCalcularBeneficios = true;
        tf.Horario_Sentido = sentido == "1" ? "Ida" : "Volta";
        tf.DataSaida = r.FieldByName("Saida").IsNull() ? TDateTime() : platform::DateOf(r.FieldByName("Saida").AsDateTime());
        tf.HoraSaida = platform::TimeOf(horInic);
        // The passenger's boarding date is kept as text ('yyyy-mm-dd'); the statement reads it as a date.
        const bool temViagem = !r.FieldByName("ViagemData").IsNull();
        // temViagem is tested first, so the rule is not looked up for a zero date. When the rule
        // holds for the travel date, that date selects the fares; otherwise the agency's current
        // date and time do.
        const TDateTime dataViagem = temViagem ? platform::DateOf(r.FieldByName("ViagemData").AsDateTime()) : TDateTime();
        if (temViagem && consultasregrasvenda::VendaPorDataViagemVigencia(*VelumarServidor->ConexaoMysqlLeitura(), dataViagem))
            tf.DataOperacao = dataViagem;
        else
            tf.DataOperacao = dadosreferencia::DataHoraSeccionamento(*VelumarServidor->ConexaoMysqlGravacao(), agencia);
        // The seat is text on the ticket. The answer of TryStrToInt is not looked at, so a seat
        // that is no number does not stop the pricing.
        int32_t poltrona = 0;
        platform::TryStrToInt(platform::Trim(r.FieldByName("Poltrona").AsString()), poltrona);
        tf.Poltrona = poltrona;
        // The pipeline acts for the calling terminal's operator.
        if (const auto principal = PrincipalAtual()) {
            tf.Sessao.Usuario_Id = principal->Usuario_Id;
            tf.Sessao.Usuario_Login = principal->Usuario_Login;
            tf.Sessao.Seccionamento_Id = principal->Seccionamento_Id;
            tf.Sessao.Seccionamento_Codigo = principal->Seccionamento_Codigo;
            tf.Sessao.Terminal_Id = principal->Terminal_Id;
        }
        // From here the fields describe the sale itself. The flag passed here does not replace the
        // halving further down, which this method does on its own with TarifaReal.
        tf.eIdosoParcial = idoso;
        tf.eMelhorIdade = melhorIdade;
        tf.DataVenda = r.FieldByName("Venda").IsNull() ? TDateTime() : r.FieldByName("Venda").AsDateTime();
        // A date-time is a day number plus a fraction of a day, so the two parts can be added: day
        // 45000 and 06:00 give 45000.25. The time is HorPart, the passenger's own departure, while
        // HoraSaida above comes from HorInic. A missing HorPart means midnight.
        tf.DataViagem = TDateTime(double(dataViagem) +
                                  (r.FieldByName("HorPart").IsNull()
                                       ? 0.0
                                       : double(platform::TimeOf(r.FieldByName("HorPart").AsDateTime()))));

        // A pipeline that raises instead of answering false fails the same way.
        bool precificada = false;
        // An exception's text is kept in MsgErro and precificada stays false, so the single test
        // below reports both kinds of failure with the same prefix. That throw lands in the outer
        // catch and rolls the transaction back.
        try {
            precificada = TPrecificacaoPipeline(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).BuscarTarifaDescontoV1(tf, false);
        } catch (const std::exception& e) {
            tf.MsgErro = platform::MessageOf(e);
        }
        if (!precificada) throw platform::Exception("Erro ao buscar tarifa precificação: " + tf.MsgErro);

        const TTarifaCalculadaV1& calc = tf.TarifaCalculada;
        // The fare before contract terms. With a TarifaGravar of 80.00 and a TarifaReal of 100.00,
        // a category "03" seat gives 80.00 and any other category 100.00; a TarifaGravar of zero
        // counts as not given.
        const Currency semContrato =
            calc.TarifaGravar != Currency() && platform::Trim(categ) == "03" ? calc.TarifaGravar : calc.TarifaReal;
        // The branches exclude each other, and their order is the priority: elderly half fare,
        // fixed contract value, surcharge, discount, plain fare. An elderly ALP thus ignores the
        // contract's terms for the fare, and a contract with both percentages applies only the
        // surcharge.
        Currency tarifa;
        // A fixed value of 120.00 with insurance 3.00, additions 5.00 and toll 2.00 leaves a fare
        // of 110.00. On a base of 100.00, a 10 percent surcharge gives 110.00 and a 10 percent
        // discount 90.00. The half fare is taken from TarifaReal and not from semContrato.
        if (idoso) tarifa = Metade(calc.TarifaReal);
        else if (FContrato.Itinerario_Valor > Currency())
            tarifa = FContrato.Itinerario_Valor - tf.Seguro - tf.Adicional - tf.Pedagio;
        else if (FContrato.PercAcrescimo > Currency())
            tarifa = semContrato + Percentual(semContrato, FContrato.PercAcrescimo);
        else if (FContrato.PercDesconto > Currency())
            tarifa = semContrato - Percentual(semContrato, FContrato.PercDesconto);
        else
            tarifa = semContrato;
        const Currency seguro = tf.Seguro;
        // A fixed contract value is the whole price of the itinerary. The fare above was reduced
        // by insurance, additions and toll but not by the boarding fee, so the fee is recorded as
        // zero; otherwise it would come on top of the agreed value.
        const Currency taxa = FContrato.Itinerario_Valor > Currency() ? Currency() : tf.TaxaEmbarque;

        // For this type the ticket itself takes the new prices, the same three values that the
        // itinerary row gets, so the two agree. For other types the ticket keeps the prices it
        // had.
        if (tipoAlp == "Requisitada") {
            platform::Query u(&c);
            u.SetSQL("Update darod.msgpa50 set Tarifa = :Tarifa, TaxaEmb = :TaxaEmb, Seguro = :Seguro where id = :id");
            u.ParamByName("Tarifa").SetAsCurrency(tarifa);
            u.ParamByName("TaxaEmb").SetAsCurrency(taxa);
            u.ParamByName("Seguro").SetAsCurrency(seguro);
            u.ParamByName("id").SetAsInteger(Reserva_Id);
            u.ExecSQL();
        }

        // Quantity is fixed at 1 because the itinerary stands for this one reservation, which is
        // linked to it further down.
        platform::Query i(&c);
        i.SetSQL("INSERT INTO AlpPassagem (ALP_Id, Quantidade, Seccionamento_Id_Origem, Seccionamento_Id_Destino, "
                 "Viagem_Id, Tarifa, Seguro, TaxaEmbarque) VALUES (:ALP_Id, 1, :Origem, :Destino, :Viagem_Id, "
                 ":Tarifa, :Seguro, :TaxaEmbarque)");
        i.ParamByName("ALP_Id").SetAsInteger(Alp_Id);
        i.ParamByName("Origem").SetAsInteger(origem.Id);
        i.ParamByName("Destino").SetAsInteger(destino.Id);
        i.ParamByName("Viagem_Id").SetAsInteger(viagem);
        i.ParamByName("Tarifa").SetAsCurrency(tarifa);
        i.ParamByName("Seguro").SetAsCurrency(seguro);
        i.ParamByName("TaxaEmbarque").SetAsCurrency(taxa);
        i.ExecSQL();
        // Must be read straight after the insert and on the same connection: MySQL keeps the last
        // generated id per connection, and the inserts below may replace it. All the dependent
        // rows hang on this id.
        const int32_t itinerario = VelumarServidor->GetLastInsertId(&c);

        // Ties the itinerary to the requisition and the contract itinerary it was sold under.
        // ExcluirAlpPassagemRequisicao removes this row again.
        if (FContrato.Id > 0) {
            platform::Query q(&c);
            q.SetSQL("INSERT INTO AlpRequisicao (AlpPassagem_Id, Requisicao_Id, RequisitadaItinerario_Id) VALUES "
                     "(:AlpPassagem_Id, :Requisicao_Id, :Itinerario_Id)");
            q.ParamByName("AlpPassagem_Id").SetAsInteger(itinerario);
            q.ParamByName("Requisicao_Id").SetAsInteger(FContrato.Requisicao_Id);
            q.ParamByName("Itinerario_Id").SetAsInteger(FContrato.Itinerario_Id);
            q.ExecSQL();
        }
        {
            // ValidarPassagemItinerario later compares a ticket's boarding and alighting codes
            // with the agencies stored here.
            platform::Query q(&c);
            q.SetSQL("INSERT INTO AlpPassagemRecurso (AlpPassagem_Id, Seccionamento_Id_Embarque, "
                     "Seccionamento_Id_Desembarque) VALUES (:AlpPassagem_Id, :Embarque, :Desembarque)");
            q.ParamByName("AlpPassagem_Id").SetAsInteger(itinerario);
            q.ParamByName("Embarque").SetAsInteger(embarque.Id);
            q.ParamByName("Desembarque").SetAsInteger(desembarque.Id);
            q.ExecSQL();
        }
        // InserirDescontos and InserirAdicionais fetch the write connection themselves and check
        // that the itinerary exists. They have to get the connection used here: the new row is not
        // committed yet, and their inserts must be undone with the rest. The discount is stored as
        // a row of its own and is not taken off `tarifa` here.
        if (tf.DescontoRecurso > Currency()) InserirDescontos(itinerario, "Recurso", "Cheia", tf.DescontoRecurso);
        // Either total being positive opens the loop, which then writes every entry of the list
        // that is not null, one row each with its own type and value.
        if (tf.Adicional > Currency() || tf.Pedagio > Currency())
            for (const auto& a : tf.AdicionalLista)
                if (a) InserirAdicionais(itinerario, a->FId, a->FValor);
        {
            // This link is how the rest of the code gets from a ticket to its ALP: CarregarALP_Id,
            // VerificarReservaAlpTelevendaWeb and VerificarIncluirPassageirosAlpReserva all join
            // through it.
            platform::Query q(&c);
            q.SetSQL("INSERT INTO   AlpPassagemReserva(AlpPassagem_Id, Msgpa50_Id) VALUES(:AlpPassagem_Id, :Msgpa50_Id)");
            q.ParamByName("AlpPassagem_Id").SetAsInteger(itinerario);
            q.ParamByName("Msgpa50_Id").SetAsInteger(Reserva_Id);
            q.ExecSQL();
        }
        const std::string numDoc = r.FieldByName("NumDoc").AsString();
        // The ALP's type picks the table, so CarregarPassageirosAlp must be called with the same
        // type to find this passenger. The birth date comes from the ticket's complement and stays
        // null when there is none.
        InserirPassageiro(c, TabelaPassageiros(tipoAlp), itinerario, r.FieldByName("NomePass").AsString(), numDoc,
                          r.FieldByName("OrgExp").AsString(), numDoc,
                          r.FieldByName("DataNascimento").IsNull() ? Variant::Null()
                                                                   : r.FieldByName("DataNascimento").Value());
        t.Commit();
    } catch (const std::exception& e) {
        // Undoes the ticket update and all the inserts. The error goes on as a platform::Exception
        // carrying the original message.
        t.Rollback();
        throw platform::Exception(platform::MessageOf(e));
    }
}

// Serves clients directly and GravarReservaItinerario from inside its transaction, so it opens
// none itself. The check comes first, which means that an id without an itinerary is refused and
// leaves no orphan row.
void TSMAlp::InserirAdicionais(int32_t AlpPassagem_Id, int32_t TipoAdicionalTarifa_Id, Currency Valor) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    alp::VerificarItinerarioExistenteDoPrincipal(c, AlpPassagem_Id);
    platform::Query q(&c);
    q.SetSQL("INSERT INTO AlpPassagemAdicional (AlpPassagem_Id, TipoAdicionalTarifa_Id, Valor) VALUES "
             "(:AlpPassagem_Id, :TipoAdicionalTarifa_Id, :Valor)");
    q.ParamByName("AlpPassagem_Id").SetAsInteger(AlpPassagem_Id);
    q.ParamByName("TipoAdicionalTarifa_Id").SetAsInteger(TipoAdicionalTarifa_Id);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    q.ExecSQL();
}

// Removes all additions of the itinerary, not a single one. An itinerary that has none is no
// error.
void TSMAlp::DeletarAdicionais(int32_t AlpPassagem_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    VerificarAlpPassagemDoPrincipal(c, AlpPassagem_Id);
    Executar(c, "DELETE FROM AlpPassagemAdicional WHERE AlpPassagem_Id = :Id", AlpPassagem_Id);
}

// Like InserirAdicionais, it is also called while GravarReservaItinerario has its transaction
// open. Tipo is stored as given, but TipoTarifa is reduced to a number: any text other than
// "Cheia", even "cheia", is stored as 2.
void TSMAlp::InserirDescontos(int32_t AlpPassagem_Id, const std::string& Tipo, const std::string& TipoTarifa,
                              Currency Valor) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    alp::VerificarItinerarioExistenteDoPrincipal(c, AlpPassagem_Id);
    platform::Query q(&c);
    q.SetSQL("INSERT INTO AlpPassagemDesconto (AlpPassagem_Id, Tipo, TipoTarifa, Valor) VALUES (:AlpPassagem_Id, "
             ":Tipo, :TipoTarifa, :Valor)");
    q.ParamByName("AlpPassagem_Id").SetAsInteger(AlpPassagem_Id);
    q.ParamByName("Tipo").SetAsString(Tipo);
    // The enumeration's ordinal: 1 "Cheia" (written exactly so), 2 "Líquida".
    q.ParamByName("TipoTarifa").SetAsInteger(TipoTarifa == "Cheia" ? 1 : 2);
    q.ParamByName("Valor").SetAsCurrency(Valor);
    q.ExecSQL();
}

// Removes every discount of the itinerary whatever its Tipo, including the "Recurso" one that
// GravarReservaItinerario records.
void TSMAlp::DeletarDescontos(int32_t AlpPassagem_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    VerificarAlpPassagemDoPrincipal(c, AlpPassagem_Id);
    Executar(c, "DELETE FROM AlpPassagemDesconto WHERE AlpPassagem_Id = :Id", AlpPassagem_Id);
}

// The ids returned belong to the table that Tipo selects. A client that sends the rows back to
// InserirPassageirosAlp must give the same Tipo, or the ids would be looked up in the other table.
// Names are cut to 100 characters.
Variant TSMAlp::CarregarPassageirosAlp(int32_t AlpPassagem_Id, const std::string& Tipo) {
    return Pacote(std::string("SELECT Id, CPF, LEFT(Nome, 100) AS Nome, OrgExp, NumDoc, DataNascimento FROM ") +
                      TabelaPassageiros(Tipo) + " WHERE AlpPassagem_Id = :Id ORDER BY Id",
                  AlpPassagem_Id, false);
}

// Saves a client dataset: a row with an Id updates that passenger, a row without one is inserted.
// Passengers missing from the dataset are not deleted. The whole set is one transaction, so a row
// that fails undoes those before it.
void TSMAlp::InserirPassageirosAlp(const Variant& cds, int32_t AlpPassagem_Id, const std::string& Tipo) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    alp::VerificarItinerarioExistenteDoPrincipal(c, AlpPassagem_Id);
    auto p = platform::DataPacket::FromVariant(cds);
    const std::string tabela = TabelaPassageiros(Tipo);
    platform::Transaction t(c);
    try {
        // A column missing from the packet and an empty cell both read as empty text. An update
        // writes all five data columns, so a client that leaves a column out clears the stored
        // value.
        auto texto = [&](size_t r, const char* campo) {
            const int f = p->FieldIndex(campo);
            return f < 0 || p->Value(r, size_t(f)).IsEmpty() ? std::string() : p->Value(r, size_t(f)).AsString();
        };
        // -1 or another negative index means the packet has no such column; the birth date is then
        // written as null for each row.
        const int fNasc = p->FieldIndex("DataNascimento");
        for (size_t r = 0; r < p->RowCount(); ++r) {
            const Variant nasc = fNasc < 0 ? Variant::Null() : p->Value(r, size_t(fNasc));
            const std::string id = platform::Trim(texto(r, "Id"));
            // The update must match both the passenger's Id and the itinerary that was checked
            // above, so an Id from another itinerary changes nothing. The number of rows changed
            // is not examined, so such a row passes without an error.
            if (!id.empty()) {
                platform::Query q(&c);
                q.SetSQL("UPDATE " + tabela +
                         " SET CPF = :CPF, Nome = :Nome, OrgExp = :OrgExp, NumDoc = :NumDoc, DataNascimento = "
                         ":DataNascimento WHERE Id = :Id AND AlpPassagem_Id = :AlpPassagem_Id");
                q.ParamByName("CPF").SetAsString(texto(r, "CPF"));
                q.ParamByName("Nome").SetAsString(texto(r, "Nome"));
                q.ParamByName("OrgExp").SetAsString(texto(r, "OrgExp"));
                q.ParamByName("NumDoc").SetAsString(texto(r, "NumDoc"));
                if (nasc.IsEmpty()) q.ParamByName("DataNascimento").Clear(platform::FieldType::Date);
                else q.ParamByName("DataNascimento").SetAsDate(platform::DateOf(nasc.AsDateTime()));
                q.ParamByName("Id").SetAsString(id);
                q.ParamByName("AlpPassagem_Id").SetAsInteger(AlpPassagem_Id);
                q.ExecSQL();
            } else {
                InserirPassageiro(c, tabela, AlpPassagem_Id, texto(r, "Nome"), texto(r, "CPF"), texto(r, "OrgExp"),
                                  texto(r, "NumDoc"), nasc);
            }
        }
        t.Commit();
    } catch (const std::exception& e) {
        t.Rollback();
        throw platform::Exception(platform::MessageOf(e));
    }
}

// Records the ticket's passenger in the ALP when three things hold: the reservation is linked to
// an itinerary, the ALP is a "Televenda", and the itinerary has no passenger yet. Otherwise it
// returns without an error, so it can be called for any reservation, and a repeated call adds no
// second passenger.
void TSMAlp::VerificarIncluirPassageirosAlpReserva(int32_t Reserva_Id, const std::string& Nome,
                                                   const std::string& Documento, const std::string& NumDoc,
                                                   const std::string& OrgExp, TDateTime DataNascimento) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    platform::Query q(&c);
    q.SetSQL("SELECT AlpPassagem.Id, Alp.Tipo FROM AlpPassagemReserva JOIN AlpPassagem ON AlpPassagem.Id = "
             "AlpPassagemReserva.AlpPassagem_Id JOIN Alp ON Alp.Id = AlpPassagem.Alp_Id WHERE "
             "AlpPassagemReserva.MSGPA50_Id = :Id ORDER BY AlpPassagemReserva.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(Reserva_Id);
    q.Open();
    // Returns before the ownership check, so a reservation outside a televenda ALP is passed over
    // and not refused.
    if (q.IsEmpty() || q.Fields(1).AsString() != "Televenda") return;
    const int32_t itinerario = q.Fields(0).AsInteger();
    VerificarAlpPassagemDoPrincipal(c, itinerario);
    if (Inteiro(c, "SELECT COUNT(*) FROM AlpPassagemPassageiro WHERE AlpPassagem_Id = :Id", itinerario) > 0) return;
    // A zero day number stands for "no birth date". The time is dropped before the test, so a
    // value holding only a time, such as 0.5, is also stored as null.
    const Variant nasc = double(platform::DateOf(DataNascimento)) == 0.0 ? Variant::Null() : Variant(DataNascimento);
    InserirPassageiro(c, "AlpPassagemPassageiro", itinerario, Nome, Documento, OrgExp, NumDoc, nasc);
}

// Prefers the passengers of AlpRequisitadaPassageiro and falls back to AlpPassagemPassageiro only
// when there are none; the two lists are never mixed. The first comes back with empty ids, the
// fallback with its real ones. Trecho reads like "001 - Alfa x 002 - Beta" and is cut to 60
// characters; both statements must keep the same columns for the client.
Variant TSMAlp::CarregarPassageirosRequisitada(int32_t Alp_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("SELECT P.Id, LEFT(P.Nome, 50) AS Nome, P.CPF, P.OrgExp, P.NumDoc, P.DataNascimento, "
              "CAST(LEFT(CONCAT(IFNULL(O.Codigo, ''), ' - ', IFNULL(O.Nome, ''), ' x ', IFNULL(D.Codigo, ''), ' - ', "
              "IFNULL(D.Nome, '')), 60) AS CHAR(60)) AS Trecho FROM AlpRequisitadaPassageiro P JOIN AlpPassagem I ON "
              "I.Id = P.AlpPassagem_Id LEFT JOIN Seccionamento O ON O.Id = I.Seccionamento_Id_Origem LEFT JOIN "
              "Seccionamento D ON D.Id = I.Seccionamento_Id_Destino WHERE I.Alp_Id = :Id ORDER BY P.Id");
    q->ParamByName("Id").SetAsInteger(Alp_Id);
    q->Open();
    if (q->IsEmpty())
        return Pacote("SELECT P.Id, LEFT(P.Nome, 50) AS Nome, P.CPF, P.OrgExp, P.NumDoc, P.DataNascimento, "
                      "CAST(LEFT(CONCAT(IFNULL(O.Codigo, ''), ' - ', IFNULL(O.Nome, ''), ' x ', IFNULL(D.Codigo, ''), "
                      "' - ', IFNULL(D.Nome, '')), 60) AS CHAR(60)) AS Trecho FROM AlpPassagemPassageiro P JOIN "
                      "AlpPassagem I ON I.Id = P.AlpPassagem_Id LEFT JOIN Seccionamento O ON O.Id = "
                      "I.Seccionamento_Id_Origem LEFT JOIN Seccionamento D ON D.Id = I.Seccionamento_Id_Destino WHERE "
                      "I.Alp_Id = :Id ORDER BY P.Id",
                      Alp_Id, true);
    return SemIds(*q);
}

// The same preference for a single itinerary, but the two results differ in shape: the fallback
// has neither Id nor DataNascimento, so a client must not count on those columns.
Variant TSMAlp::CarregarPassageirosRequisitadaItinerario(int32_t AlpPassagem_Id) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL("SELECT Id, LEFT(Nome, 50) AS Nome, CPF, OrgExp, NumDoc, DataNascimento FROM AlpRequisitadaPassageiro "
              "WHERE AlpPassagem_Id = :Id ORDER BY Id");
    q->ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    q->Open();
    if (q->IsEmpty())
        return Pacote("SELECT Nome, CPF, OrgExp, NumDoc FROM AlpPassagemPassageiro WHERE AlpPassagem_Id = :Id ORDER "
                      "BY Id",
                      AlpPassagem_Id, true);
    return SemIds(*q);
}

// Deletes only the link to the requisition written by GravarReservaItinerario. The itinerary
// itself, its passengers and its values remain.
void TSMAlp::ExcluirAlpPassagemRequisicao(int32_t AlpPassagem_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    VerificarAlpPassagemDoPrincipal(c, AlpPassagem_Id);
    platform::Query q(&c);
    q.SetSQL("DELETE FROM AlpRequisicao WHERE AlpPassagem_Id = :AlpPassagem_Id");
    q.ParamByName("AlpPassagem_Id").SetAsInteger(AlpPassagem_Id);
    q.ExecSQL();
}

void TSMAlp::ExcluirAlpPassagemBPe(int32_t ALPPassagem_Id) {
    platform::Connection& c = *VelumarServidor->ConexaoMysqlGravacao();
    VerificarAlpPassagemDoPrincipal(c, ALPPassagem_Id);
    // A failure is rolled back and reported: the client must not believe the rows gone.
    platform::Transaction t(c);
    // Once the rows are gone, ExisteAlpPassagemBPeAutorizado answers false for the itinerary. The
    // message gets a prefix naming the operation, so the client can tell which step failed.
    try {
        Executar(c, "DELETE FROM ALPPassagemBPe WHERE ALPPassagem_Id = :Id", ALPPassagem_Id);
        t.Commit();
    } catch (const std::exception& e) {
        t.Rollback();
        throw platform::Exception("Erro ao excluir a autorização BP-e do itinerário: " + platform::MessageOf(e));
    }
}

// Goes from the itinerary through the ALP's requisition to the contract, and takes the contract
// itinerary with the same origin and destination. All joins are inner, so an ALP without
// requisition or a leg outside the contract gives zero, as does a null value.
Currency TSMAlp::ValorDefinidoContrato(int32_t AlpPassagem_Id) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT PassagemRequisitadaItinerario.Valor FROM AlpPassagem JOIN Alp ON Alp.Id = AlpPassagem.Alp_Id "
              "JOIN Requisicao ON Requisicao.Id = Alp.Requisicao_Id JOIN Contrato ON Contrato.Id = "
              "Requisicao.Contrato_Id JOIN PassagemRequisitadaItinerario ON PassagemRequisitadaItinerario.Contrato_Id "
              "= Contrato.Id AND PassagemRequisitadaItinerario.Seccionamento_Id_Origem = "
              "AlpPassagem.Seccionamento_Id_Origem AND PassagemRequisitadaItinerario.Seccionamento_Id_Destino = "
              "AlpPassagem.Seccionamento_Id_Destino WHERE AlpPassagem.Id = :Id LIMIT 1");
    q->ParamByName("Id").SetAsInteger(AlpPassagem_Id);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? Currency() : q->Fields(0).AsCurrency();
}

// kChavePassagem supplies the condition on the ticket's key and VincularChavePassagem binds its
// values, so the two must be used together. The queries here that use them all name the ticket
// table Passagem. Returns 0 when the ticket is in no ALP.
int32_t TSMAlp::CarregarALP_Id(const std::string& sCodigo, const std::string& sModelo, const std::string& sSerie,
                               const std::string& sNumero) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(std::string("SELECT AlpPassagem.ALP_Id FROM DaRod.MSGPA50 AS Passagem JOIN AlpPassagemReserva ON "
                          "AlpPassagemReserva.MSGPA50_Id = Passagem.Id JOIN AlpPassagem ON AlpPassagem.Id = "
                          "AlpPassagemReserva.AlpPassagem_Id WHERE ") +
              kChavePassagem + " LIMIT 1");
    alp::VincularChavePassagem(*q, sCodigo, sModelo, sSerie, sNumero);
    q->Open();
    return q->IsEmpty() || q->Fields(0).IsNull() ? 0 : q->Fields(0).AsInteger();
}

// Asks only whether the ticket is linked to some ALP; the ALP's type is not part of the condition.
// SELECT EXISTS gives one row in either case, so there is no test for an empty result.
int32_t TSMAlp::VerificarReservaAlpTelevendaWeb(const std::string& Empresa, const std::string& Modelo,
                                                const std::string& Serie, const std::string& Bilhete) {
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(std::string("SELECT EXISTS(SELECT 1 FROM DaRod.MSGPA50 AS Passagem JOIN AlpPassagemReserva ON "
                          "AlpPassagemReserva.MSGPA50_Id = Passagem.Id JOIN AlpPassagem ON AlpPassagem.Id = "
                          "AlpPassagemReserva.AlpPassagem_Id WHERE ") +
              kChavePassagem + ") AS ReservaALP");
    alp::VincularChavePassagem(*q, Empresa, Modelo, Serie, Bilhete);
    q->Open();
    return q->FieldByName("ReservaALP").AsInteger() == 1 ? 1 : 0;
}

// Compares a ticket with the itineraries of the ALP that still wait for tickets. An itinerary is
// pending while its Quantidade exceeds its issued tickets with SitBilh 'N': with a quantity of 3,
// two such tickets leave it pending and three do not. Only ALPs of the types 'Agência' and
// 'Internet' are looked at. Acceptance is a plain return, refusal an exception.
void TSMAlp::ValidarPassagemItinerario(int32_t Alp_Id, const std::string& Codigo, const std::string& Modelo,
                                       const std::string& Serie, const std::string& Bilhete) {
    auto p = VelumarServidor->CriarADQueryGravacao();
    p->SetSQL("SELECT O.Codigo AS CodOrig, D.Codigo AS CodDes, E.Codigo AS CodEmb, DE.Codigo AS Desemb FROM "
              "AlpPassagem I JOIN Alp ON Alp.Id = I.Alp_Id LEFT JOIN AlpPassagemRecurso R ON R.AlpPassagem_Id = I.Id "
              "LEFT JOIN Seccionamento O ON O.Id = I.Seccionamento_Id_Origem LEFT JOIN Seccionamento D ON D.Id = "
              "I.Seccionamento_Id_Destino LEFT JOIN Seccionamento E ON E.Id = R.Seccionamento_Id_Embarque LEFT JOIN "
              "Seccionamento DE ON DE.Id = R.Seccionamento_Id_Desembarque WHERE I.Alp_Id = :Id AND Alp.Tipo IN "
              "('Agência', 'Internet') AND I.Quantidade > (SELECT COUNT(*) FROM AlpPassagemEmitida X JOIN "
              "DaRod.MSGPA50 T ON T.Id = X.MSGPA50_Id WHERE X.AlpPassagem_Id = I.Id AND T.SitBilh = 'N')");
    p->ParamByName("Id").SetAsInteger(Alp_Id);
    p->Open();
    // Nothing pending, or an ALP of another type, means there is nothing to compare, and the
    // ticket is accepted without being read.
    if (p->IsEmpty()) return;
    auto q = VelumarServidor->CriarADQueryGravacao();
    q->SetSQL(std::string("SELECT CodOrig, CodDes, CodEmb, Desemb FROM DaRod.MSGPA50 AS Passagem WHERE ") +
              kChavePassagem + " LIMIT 1");
    alp::VincularChavePassagem(*q, Codigo, Modelo, Serie, Bilhete);
    q->Open();
    // A ticket that is not found skips the comparison and ends in the exception below.
    if (!q->IsEmpty()) {
        for (; !p->Eof(); p->Next())
            for (const char* papel : {"CodOrig", "CodDes", "CodEmb", "Desemb"}) {
                // Both queries use the same four column names, so one loop serves both. The first
                // role with equal codes on both sides accepts the ticket. Nulls never match, so an
                // itinerary without an AlpPassagemRecurso row is compared by origin and
                // destination alone.
                const auto& a = p->FieldByName(papel);
                const auto& b = q->FieldByName(papel);
                if (!a.IsNull() && !b.IsNull() && platform::Trim(a.AsString()) == platform::Trim(b.AsString())) return;
            }
    }
    throw platform::Exception("Itinerário não confere com intinerário pendente.");
}

// Id is the itinerary's, not that of an addition. The type is a left join, so an addition whose
// type is not found is still listed, with a null description.
Variant TSMAlp::VerificaItinerarioAdicional(int32_t Id) {
    return Pacote("SELECT TipoAdicionalTarifa.Descricao, AlpPassagemAdicional.Valor FROM AlpPassagemAdicional LEFT "
                  "JOIN TipoAdicionalTarifa ON TipoAdicionalTarifa.Id = AlpPassagemAdicional.TipoAdicionalTarifa_Id "
                  "WHERE AlpPassagemAdicional.AlpPassagem_Id = :Id ORDER BY AlpPassagemAdicional.Id",
                  Id, true);
}

// Here too Id names the itinerary, and the discounts come in the order in which their ids were
// given.
Variant TSMAlp::VerificaItinerarioDesconto(int32_t Id) {
    return Pacote("SELECT Tipo, Valor FROM AlpPassagemDesconto WHERE AlpPassagem_Id = :Id ORDER BY Id", Id, true);
}

// True when origin and destination lie in different states: SP to RJ gives true, SP to SP false.
// The joins are inner, so a missing agency, locality or state gives no row and the answer false.
// The columns are read by position because both are named Sigla.
bool TSMAlp::ALPPassagemItinerarioTrechoFederal(int32_t iALPPassagem_Id) {
    auto q = VelumarServidor->CriarADQueryLeitura();
    q->SetSQL("SELECT UFO.Sigla, UFD.Sigla FROM AlpPassagem I JOIN Seccionamento O ON O.Id = "
              "I.Seccionamento_Id_Origem JOIN Localidade LO ON LO.Id = O.Localidade_Id JOIN UF UFO ON UFO.Id = "
              "LO.UF_Id JOIN Seccionamento D ON D.Id = I.Seccionamento_Id_Destino JOIN Localidade LD ON LD.Id = "
              "D.Localidade_Id JOIN UF UFD ON UFD.Id = LD.UF_Id WHERE I.Id = :Id");
    q->ParamByName("Id").SetAsInteger(iALPPassagem_Id);
    q->Open();
    return !q->IsEmpty() && q->Fields(0).AsString() != q->Fields(1).AsString();
}

// Counts any issued ticket of the itinerary, whatever its status, unlike
// ValidarPassagemItinerario, which counts only those with SitBilh 'N'.
bool TSMAlp::ExisteAlpPassagemEmitida(int32_t pAlpPassagem_Id) {
    return Inteiro(*VelumarServidor->ConexaoMysqlGravacao(),
                   "SELECT COUNT(*) FROM AlpPassagemEmitida WHERE AlpPassagem_Id = :Id", pAlpPassagem_Id) > 0;
}

// A row in ALPPassagemBPe is not enough: its BPeEmitirAutorizacao must be other than zero. A null
// there does not count either, since in SQL a comparison with null is not true.
bool TSMAlp::ExisteAlpPassagemBPeAutorizado(int32_t ALPPassagem_Id) {
    return Inteiro(*VelumarServidor->ConexaoMysqlGravacao(),
                   "SELECT COUNT(*) FROM ALPPassagemBPe WHERE ALPPassagem_Id = :Id AND BPeEmitirAutorizacao <> 0",
                   ALPPassagem_Id) > 0;
}
