// uSMPassagem: the ticket-issue module (see uSMPassagem.h).
#include "sales/recording/uSMPassagem.h"

#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "host/uPrincipal.h"
#include "host/uContextoChamada.h"
#include "host/uSMPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Field.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/SqlFilter.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "pricing/KaDescontoPassagem.h"
#include "pricing/uSMEventoComum.h"
#include "sales/recording/uVendasOperador.h"
#include "sales/uVendasTransacao.h"
#include "sales/recording/uMovimentosVenda.h"
#include "schedules/KaGuardaPoltrona.h"
#include "schedules/KaDonoSemaforo.h"
#include "schedules/KaVerificaPoltrona.h"
#include "host/uParametro.h"
#include "schedules/checks/uServicoVerificacaoHorario.h"
#include "schedules/uSMHorarios.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::Currency;
using platform::TDateTime;
using uCLPassagem::TPassagem;

// Gives the direction code the ticket table stores: "Ida", " ida " and "IDA" give "1", and
// everything else gives "2", so empty or misspelt text counts as the return direction instead of
// being refused.
std::string Sentido12(const std::string& Sentido) {
    return platform::LowerCase(platform::Trim(Sentido)) == "ida" ? "1" : "2";
}

// Empty text and a zero date-time are written as NULL; everything else as it is.
void AtribuirParametro(platform::Query& q, const std::string& nome, const platform::Variant& valor) {
    auto& p = q.ParamByName(nome);
    // Only empty text and a zero date become NULL here. A money value of 0 passes through as 0,
    // which matters to code that later adds the amount columns together.
    if (valor.IsNull() || (valor.Type() == platform::VarType::String && valor.AsString().empty()) ||
        (valor.Type() == platform::VarType::Date && double(valor.AsDateTime()) == 0)) {
        p.SetValue(platform::Variant::Null());
        return;
    }
    p.SetValue(valor);
}

// Operations other than 0 and 1 give empty text, so the history entry is still written, with a
// blank after its operation label.
std::string TextoOperacao(int32_t operacao) {
    if (operacao == 0) return "Reserva de poltrona";
    if (operacao == 1) return "Reserva temporária de poltrona";
    return "";
}

// The ticket table's columns as the catalogue names them: the only names a caller's
// RMD condition may use.
std::vector<std::string> ColunasPassagem(platform::Connection& c) {
    // Both sides are compared in lower case because the schema's name is spelt in more than one
    // way across the statements, and a server may keep the case it was created with.
    platform::Query q(&c);
    q.SetSQL("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE LOWER(TABLE_SCHEMA) = 'darod' "
             "AND LOWER(TABLE_NAME) = 'msgpa50' ORDER BY ORDINAL_POSITION");
    q.Open();
    std::vector<std::string> r;
    for (q.First(); !q.Eof(); q.Next()) {
        // Each column is accepted in two spellings, bare and behind the alias Passagem. The
        // summary statements give the ticket table that alias, so renaming it there means changing
        // the prefix here too.
        r.push_back(q.Fields(0).AsString());
        r.push_back("Passagem." + q.Fields(0).AsString());
    }
    return r;
}

}  // namespace

// Registers the remotely callable methods with the names of their parameters, listed in the order
// of each method's own signature; Out marks the ones the method fills for the caller. Executar is
// the sole entry declared as a write. A parameter added to a method has to be added at the same
// position here.
void TSMPassagem::Publish(platform::rpc::MethodTable<TSMPassagem>& t) {
    namespace rule = platform::rpc::rule;
    using platform::rpc::Out;
    t.Publish("Executar", &TSMPassagem::Executar, {"cdsPassagem", "Passagem"})
        .Writes(rule::Owner | rule::State,
                "the new ticket's issuing agency and operator are the principal's and the "
                "user's; a trip named must exist, the seat be free on the stretch and the form "
                "unused; a reservation is overridden only while valid ('N'); where agents keep cash "
                "sessions, the ticket goes once into the agent's open cash and without one the issue is "
                "refused");
    t.Publish("EmbarqueRealizado", &TSMPassagem::EmbarqueRealizado,
              {"iPassagem_Id", Out("sMsg"), Out("sEmpresa"), Out("sModelo"), Out("sSerie"), Out("sBilhete")}).Reads();
    t.Publish("ExisteAutorizacaoParaSubstituicao", &TSMPassagem::ExisteAutorizacaoParaSubstituicao,
              {"pPassagem_Id"}).Reads();
    t.Publish("ExisteIsencaoSubstituicao", &TSMPassagem::ExisteIsencaoSubstituicao,
              {"iSubstituicaoIsencao_Id", Out("eMulta"), Out("eDiferencaTrecho")}).Reads();
    t.Publish("ExisteIsencaoSubstituicaoV2", &TSMPassagem::ExisteIsencaoSubstituicaoV2,
              {"iSubstituicaoIsencao_Id", Out("eMulta"), Out("eDiferencaTrecho"), Out("eTrecho")}).Reads();
    t.Publish("ExisteTrechoaTrecho", &TSMPassagem::ExisteTrechoaTrecho, {"pPassagem_id", Out("eVendaTrecho")}).Reads();
    t.Publish("TotalPassagemPrincipal", &TSMPassagem::TotalPassagemPrincipal,
              {"pPassagem_Id", Out("pALP_Id"), Out("pContrato_Id"), Out("pRequisicao_Id")}).Reads();
    t.Publish("ResumoPassagensItinerario", &TSMPassagem::ResumoPassagensItinerario,
              {"pLinha_Codigo", "pSentido", "pFiltroRMD", "pHoraSaida", "pDataInicial", "pDataFinal"}).Reads();
    t.Publish("ResumoPassagensTipo", &TSMPassagem::ResumoPassagensTipo,
              {"pLinha_Codigo", "pSentido", "pFiltroRMD", "pHoraSaida", "pDataInicial", "pDataFinal"}).Reads();
    t.Publish("ResumoPassagensTrecho", &TSMPassagem::ResumoPassagensTrecho,
              {"pLinha_Codigo", "pSentido", "pFiltroRMD", "pHoraSaida", "pDataInicial", "pDataFinal"}).Reads();
}

// Both connections must be set before another method runs, since the methods use them without
// testing for null. Work that belongs to the recording's transaction goes through
// FConexaoGravacao; lookups and reports use FConexaoLeitura.
void TSMPassagem::OnCreate() {
    FConexaoGravacao = ContextoDe(*this).ConexaoMysqlGravacao();
    FConexaoLeitura = ContextoDe(*this).ConexaoMysqlLeitura();
}

// Ties the issuer named in the ticket to the session in two steps: the agency code goes to the
// principal's check, then the operator's code is compared with the one the database holds for the
// logged user. A session not bound to a principal returns before both. Executar calls this ahead
// of its transaction, so a refusal comes before anything is written.
void TSMPassagem::VerificarEmitente(const TPassagem& Passagem) {
    platform::escritas::Verificado(platform::rpc::rule::Owner);
    if (!SessaoVinculadaAoPrincipal()) return;
    VerificarPrincipalSeccionamentoCodigo(Passagem.FAgencia_Emitiu.FCodigo);
    const auto p = PrincipalAtual();
    if (!p) throw platform::Exception(kMsgSessaoNaoAutenticada);
    platform::Query q(FConexaoLeitura);
    q.SetSQL("SELECT PessoaFuncionario.CodigoSAT FROM VRK.Usuarios "
             "JOIN VRK.PessoaFuncionario ON PessoaFuncionario.Id = Usuarios.Pessoa_Id_Funcionario "
             "WHERE Usuarios.IdUser = :Usuario");
    q.ParamByName("Usuario").SetAsInteger(p->Usuario_Id);
    q.Open();
    // No row, an employee without a code and a different code all end in the same refusal. IsEmpty
    // is tested first so that the field is read only when a row exists, and both codes are trimmed
    // so that padding alone does not make them differ.
    if (q.IsEmpty() || q.Fields(0).IsNull() ||
        platform::Trim(q.Fields(0).AsString()) != platform::Trim(Passagem.FOperador_Emitiu.FCodigoSAT))
        throw platform::Exception("O operador emitente não é o usuário desta sessão.");
}

// Records one ticket per row of the packet, all rows inside one transaction body, so a refusal in
// a later row also stops the earlier ones from standing. The same ticket object is refilled for
// each row: with three rows three tickets are inserted, and the caller gets back the data and the
// id of the third.
void TSMPassagem::Executar(const Variant& cdsPassagem, std::shared_ptr<TPassagem>& Passagem) {
    if (!Passagem) throw platform::Exception("Passagem não informada.");
    VerificarEmitente(*Passagem);
    platform::MemTable cds;
    platform::DataPacket::FromVariant(cdsPassagem)->LoadIntoMemTable(cds);
    auto principal = platform::rpc::ServerModule::Create<TSMPrincipal>(Context());
    TPassagem& p = *Passagem;

    // Every round reads what others committed: the seat check after the seat guard must see
    // the ticket of whichever route held the guard before this one.
    const TPassagem recebida = p;
    vendastransacao::EmTransacaoLeituraConfirmada(*FConexaoGravacao, "Executar", [&](platform::Connection&) {
        // The body may run again after a failed round. Starting from the ticket as received drops
        // the id, RMD number and other fields the abandoned round had filled in.
        p = recebida;
        for (cds.First(); !cds.Eof(); cds.Next()) {
            const TLinhaVenda L(cds);
            // Read once per row and reused for the sale's date and hour, the RMD number and the
            // discounts, so that all of them carry the same moment even if the clock passes
            // midnight during the recording.
            const TDateTime dataVenda = principal->Seccionamento_DataHora(p.FAgencia_Emitiu.FCodigo);
            // Bad input is refused before anything of the row is written, as every route does.
            if (const auto& viagem = L.Viagem_IdSeHouver())
                vendasoperador::VerificarViagemExiste(*viagem, FConexaoGravacao);
            vendasoperador::RecusarValoresNegativos(L);
            ValidarHorario(L);

            {
                // The DELETE below filters by Id alone, so this call, which is given both the
                // semaphore and the seat number, must come first. The row is removed on the write
                // connection inside the transaction, so it goes together with the ticket's
                // insertion.
                ExigirSemaforoDoChamador(*FConexaoGravacao, L.Semaforo_Id(), L.PoltronaNumero());
                platform::Query q(FConexaoGravacao);
                q.SetSQL("DELETE FROM DaRod.MSGPA90 WHERE Id = :Id");
                q.ParamByName("Id").SetAsInteger(L.Semaforo_Id());
                q.ExecSQL();
            }

            const TDateTime saida = L.DataHoraSaida();
            // The check describes the seat by line, trip start, direction and stretch. It also
            // receives the ticket's own PodeSobreporReserva, the same flag that decides below
            // whether reservations are replaced.
            TKaVerificaPoltrona poltrona;
            poltrona.Connection = FConexaoGravacao;
            poltrona.Agencia = p.FAgencia_Emitiu.FCodigo;
            poltrona.Agente = p.FOperador_Emitiu.FCodigoSAT;
            poltrona.PodeSobreporReserva = p.PodeSobreporReserva;
            poltrona.Linha = L.Linha_Codigo();
            poltrona.DataSaida = platform::DateOf(saida);
            poltrona.HoraSaida = platform::TimeOf(saida);
            poltrona.Sentido = L.Sentido();
            poltrona.Embarque = L.Embarque_Codigo();
            poltrona.Desembarque = L.Desembarque_Codigo();
            poltrona.Poltrona = L.PoltronaNumero();
            // The guard is taken before the check. In the reverse order two sessions could both
            // find the seat free and then both insert a ticket for it.
            GuardarPoltrona(FConexaoGravacao, poltrona.Linha, poltrona.Sentido, poltrona.DataSaida, poltrona.HoraSaida,
                            poltrona.Poltrona);
            poltrona.Verificar();

            // Runs before the insertion on purpose: SobreporReservas looks for tickets of type
            // '04' in situation 'N' on this seat and stretch, and a new ticket of that type would
            // match its own query and be marked as replaced.
            if (p.PodeSobreporReserva) SobreporReservas(L, p);

            const TDateTime viagem = L.DataHoraViagem();
            p.FCodigo = L.Bilhete_Empresa();
            // The form's parts are brought to fixed widths: the model to 10 and the series to 5
            // characters with spaces on the left, the number to 10 digits with zeros. Number "
            // 1234 " becomes "0000001234"; text that is not a number becomes ten zeros.
            p.FModelo = PadLeft(L.Bilhete_Modelo(), 10, U' ');
            p.FSerie = PadLeft(L.Bilhete_Serie(), 5, U' ');
            p.FNumero = PadZerosInt(platform::StrToIntDef(platform::Trim(L.Bilhete_Numero()), 0), 10);
            p.FViagem_DataSaida = saida;
            // Takes the whole date-time, not only its hour. InserirPassagem treats a zero value as
            // NULL, so a trip starting at midnight keeps a non-zero value here and is stored as
            // 00:00; the hour is cut out when the parameter is bound.
            p.FViagem_HoraSaida = saida;
            p.FViagem_DataPartida = platform::DateOf(viagem);
            p.FViagem_HoraPartida = platform::TimeOf(viagem);
            p.FViagem_Empresa = L.Empresa_Codigo();
            p.FViagem_Linha = L.Linha_Codigo();
            p.FOrigem.FCodigo = L.Origem_Codigo();
            p.FDestino.FCodigo = L.Destino_Codigo();
            p.FEmbarque.FCodigo = L.Embarque_Codigo();
            p.FDesembarque.FCodigo = L.Desembarque_Codigo();
            // Derived from origin and destination, not from the boarding and alighting points. It
            // must be set before GerarNumeroRmd below, which takes it as an argument.
            p.FViagem_LinhaTipo = TipoLinhaTrecho(p.FOrigem.FCodigo, p.FDestino.FCodigo);
            p.FViagem_Sentido = L.Sentido();
            p.FViagem_Categoria = L.Categoria_Codigo();
            // A row without a reason gives empty text, which InserirPassagem stores as NULL;
            // otherwise the id is stored as text.
            p.FViagem_Motivo = L.MotivoViagem_IdNulo() ? std::string() : std::to_string(L.MotivoViagem_Id());
            p.FVenda_Data = platform::DateOf(dataVenda);
            p.FVenda_Hora = platform::TimeOf(dataVenda);
            p.FVenda_Linha = p.FViagem_Linha;
            p.FSituacao = "N";
            // Two digits with a leading zero, so seat 7 is stored as "07". SobreporReservas builds
            // its text comparison in the same way, and the two must stay alike for a stored
            // reservation to be found.
            p.FPoltrona = PadZerosInt(poltrona.Poltrona, 2);
            p.FTarifa = L.TarifaGravar();
            p.FSeguro = L.Seguro();
            p.FTaxaEmbarque = L.TaxaEmbarque();
            // The row's Adicional is what ends up in the Pedagio column. The ferry, excess
            // baggage, discount and surcharge amounts are not taken from the row: they are stored
            // as they came in the received ticket.
            p.FPedagio = L.Adicional();
            p.FPassageiro.FNome = L.Passageiro_Nome();
            // The CPF goes to the column NumDoc and the RG to OrgExp, so a query looking for a
            // passenger's RG has to read OrgExp.
            p.FPassageiro.FNumDoc = L.Passageiro_CPF();
            p.FPassageiro.FOrgExp = L.Passageiro_RG();
            p.FPassageiro.FTelefone = L.Passageiro_Telefone();
            p.FRMD.FTipo = p.FOperador_Emitiu.FTipoRMD;
            // Needs the line type, the RMD type and the sale date assigned above. The ticket type
            // and the classification come from the received ticket.
            p.FRMD.FNumero = GerarNumeroRmd(p.FTipo, p.FViagem_LinhaTipo, p.FAgencia_Emitiu.FCodigo, p.FRMD.FTipo,
                                            p.TipoSI(), p.FClassificacao, p.FVenda_Data);

            // Checks the padded values, the same ones the insertion writes. Moving this above the
            // padding would compare another spelling of the form than the one stored.
            vendasoperador::VerificarFormularioLivre(p.FCodigo, p.FModelo, p.FSerie, p.FNumero, 0, FConexaoGravacao);
            InserirPassagem(p);
            GravarDescontos(L, p, dataVenda);

            // The history and the cash entry both refer to the ticket by FPassagem_Id, which
            // InserirPassagem has just set, so neither can move above it.
            std::string texto = CabecalhoHistorico(TextoOperacao(p.FOperacao), p);
            texto += "Linha........: " + L.Linha_Codigo() + "\r\n";
            texto += "Descrição....: " + L.Linha_Descricao() + "\r\n";
            texto += "Data saída...: " + platform::FormatDateTime("dd/mm/yyyy", saida) + "\r\n";
            texto += "Hora saída...: " + platform::FormatDateTime("hh:nn", saida);
            IncluirHistorico(p.FPassagem_Id, texto);
            // Last step of the row: when the agent has no open cash movement where one is
            // required, the exception leaves the transaction body, and the ticket, its discounts
            // and its history are given up with it.
            movimentosvenda::LancarPassagemVendidaNoCaixaDoAgente(*FConexaoGravacao, p.FAgencia_Emitiu.FCodigo,
                                                                  p.FOperador_Emitiu.FCodigoSAT, p.FPassagem_Id);
        }
    });
}

// Asks the timetable service whether the stretch can be sold, measured from the trip's start
// (hvDataSaida), and raises the service's own message when it cannot. The current time is the
// server's, unlike the sale's date in Executar, which is asked for by agency. It runs on the write
// connection, as part of the recording.
void TSMPassagem::ValidarHorario(const TLinhaVenda& L) {
    TPerguntaHorario p{.Linha = L.Linha_Codigo(), .Origem = L.Origem_Codigo(), .Destino = L.Destino_Codigo(),
                       .Embarque = L.Embarque_Codigo(), .Desembarque = L.Desembarque_Codigo(), .Sentido = L.Sentido(),
                       .Categoria = L.Categoria_Codigo(), .Base = hvDataSaida, .DataHoraSaida = L.DataHoraSaida(),
                       .DataAtual = ContextoDe(*this).GetDataHoraServidor(),
                       .Poltrona = L.PoltronaNumero()};
    const auto r = TServicoVerificacaoHorario(*FConexaoGravacao, ContextoDe(*this).Parametros()).VerificarNoRecurso(
        p, {.Restricao = true});
    if (!r.Vendavel()) throw platform::Exception(r.Mensagem);
}

// Common top of the history entries for an issue and for a replaced reservation. Labels are filled
// with dots to 13 characters, the length of "Seccionamento", so the colons line up; the text ends
// in a line break, so callers append their own lines directly.
std::string TSMPassagem::CabecalhoHistorico(const std::string& Operacao, const TPassagem& p) {
    return "Operação.....: " + Operacao + "\r\n" + "Servidor DS..: " + std::to_string(ContextoDe(*this).ServidorDS()) +
           "\r\n" + "Data e hora..: " + platform::DateTimeToStr(ContextoDe(*this).GetDataHoraServidor()) +
           " ( Servidor ) \r\n" + "Seccionamento: " + p.FAgencia_Emitiu.FCodigo + " - " + p.FAgencia_Emitiu.FNome +
           "\r\n" + "Usuário......: " + p.FOperador_Emitiu.FCodigoSAT + " - " + p.FOperador_Emitiu.FNomeUsual +
           "\r\n";
}

// Marks as 'S' the live reservations the new ticket takes over: same line, trip start, direction,
// seat, and exactly the same boarding and alighting points. A reservation that only overlaps the
// stretch is not matched. Each one replaced gets a history entry of its own.
void TSMPassagem::SobreporReservas(const TLinhaVenda& L, const TPassagem& p) {
    const TDateTime saida = L.DataHoraSaida();
    platform::Query q(FConexaoGravacao);
    // A reservation qualifies in one of three ways: its departure has not passed by the boarding
    // point's local time; it has model RESERVA and series 99999; or it is listed in
    // AlpPassagemReserva. The last two hold after departure too, but only while
    // Func_ExisteDigitacaoCarro finds nothing for that trip and boarding point. DISTINCT is needed
    // because the joins may reach one reservation through several timetable or trip rows.
    q.SetSQL(
        "SELECT DISTINCT Reserva.Id FROM DaRod.MSGPA50 AS Reserva "
        "JOIN Linha ON Linha.Codigo = Reserva.CodLin "
        "JOIN Horario ON Horario.Linha_Id = Linha.Id "
        "  AND Horario.Sentido = IF(Reserva.Sentido = '1', 'Ida', 'Volta') "
        "JOIN Viagem ON Viagem.Horario_Id = Horario.Id AND Viagem.DataSaida = Reserva.Saida "
        "  AND Viagem.HoraSaida = Reserva.HorInic "
        "LEFT JOIN Seccionamento AS Embarque ON Embarque.Codigo = Reserva.CodEmb "
        "WHERE Reserva.CodLin = :CodLin AND Reserva.Saida = :Saida AND Reserva.HorInic = :HorInic "
        "  AND Reserva.Sentido = :Sentido AND Reserva.CodEmb = :CodEmb AND Reserva.Desemb = :Desemb "
        // The seat's number reaches its tickets by index; the text keeps the match exact.
        "  AND Reserva.PoltronaNumero = :PoltronaNumero AND Reserva.Poltrona = :Poltrona "
        "  AND Reserva.TipoBilh = '04' AND Reserva.SitBilh = 'N' "
        "  AND (TIMESTAMP(Reserva.Viagem, Reserva.HorPart) >= Func_HoraLocalSecc(Embarque.Id, CURRENT_TIMESTAMP) "
        "       OR (TRIM(Reserva.Modelo) = 'RESERVA' AND TRIM(Reserva.Serie) = '99999' "
        "           AND NOT Func_ExisteDigitacaoCarro(Viagem.Id, Embarque.Id)) "
        "       OR (EXISTS (SELECT 1 FROM AlpPassagemReserva WHERE AlpPassagemReserva.MSGPA50_Id = Reserva.Id) "
        "           AND NOT Func_ExisteDigitacaoCarro(Viagem.Id, Embarque.Id))) "
        "ORDER BY Reserva.Id");
    q.ParamByName("CodLin").SetAsString(L.Linha_Codigo());
    q.ParamByName("Saida").SetAsDate(platform::DateOf(saida));
    q.ParamByName("HorInic").SetAsTime(platform::TimeOf(saida));
    q.ParamByName("Sentido").SetAsString(Sentido12(L.Sentido()));
    q.ParamByName("CodEmb").SetAsString(L.Embarque_Codigo());
    q.ParamByName("Desemb").SetAsString(L.Desembarque_Codigo());
    q.ParamByName("Poltrona").SetAsString(PadZerosInt(L.PoltronaNumero(), 2));
    q.ParamByName("PoltronaNumero").SetAsInteger(L.PoltronaNumero());
    q.Open();
    // The ids are collected before the first update, so the statements below do not run while the
    // result is still being read. They are then handled in ascending order of Id.
    std::vector<int32_t> reservas;
    for (q.First(); !q.Eof(); q.Next()) reservas.push_back(q.Fields(0).AsInteger());
    for (int32_t reserva : reservas) {
        platform::Query w(FConexaoGravacao);
        w.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = 'S' WHERE Id = :Id");
        w.ParamByName("Id").SetAsInteger(reserva);
        w.ExecSQL();
        // The entry is filed under the reservation but names the form of the ticket that replaces
        // it. Those values are read from the row because Executar fills the ticket's form fields
        // only after this method returns.
        std::string texto = CabecalhoHistorico("Substituição de reserva", p);
        texto += "Empresa......: " + L.Bilhete_Empresa() + "\r\n";
        texto += "Modelo.......: " + L.Bilhete_Modelo() + "\r\n";
        texto += "Série........: " + L.Bilhete_Serie() + "\r\n";
        texto += "Bilhete......: " +
                 PadZerosInt(platform::StrToIntDef(platform::Trim(L.Bilhete_Numero()), 0), 10);
        IncluirHistorico(reserva, texto);
    }
}

void TSMPassagem::InserirPassagem(TPassagem& p) {
    using platform::Variant;
    platform::Query q(FConexaoGravacao);
    // Each column appears three times: in the column list, in VALUES and in a binding below. A new
    // column needs all three. The columns and the values are matched by position, so both lists
    // must keep the same order.
    q.SetSQL(
        "INSERT INTO DaROD.MSGPA50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Hora, Saida, Viagem, HorInic, "
        "HorPart, CodLin, Linha, Sentido, Categ, Poltrona, CodOrig, CodDes, CodEmb, Desemb, Tarifa, Seguro, TaxaEmb, "
        "Balsa, Pedagio, ExcBag, Desconto, Acres, CodAgExt, Agencia, TipoBilh, SitBilh, Tipo, TipLin, NomePass, "
        "NumDoc, OrgExp, Fone, Class, TipoSI, OpDigit, DataDigit, CodOAg, NumRmd, SerieRmd, ModRmd, NumReq, "
        "OperConf, Operador, MotViag) VALUES (:Codigo, :Empresa, :Modelo, :Serie, :Bilhete, :Venda, :Hora, :Saida, "
        ":Viagem, :HorInic, :HorPart, :CodLin, :Linha, :Sentido, :Categ, :Poltrona, :CodOrig, :CodDes, :CodEmb, "
        ":Desemb, :Tarifa, :Seguro, :TaxaEmb, :Balsa, :Pedagio, :ExcBag, :Desconto, :Acres, :CodAgExt, :Agencia, "
        ":TipoBilh, :SitBilh, :Tipo, :TipLin, :NomePass, :NumDoc, :OrgExp, :Fone, :Class, :TipoSI, :OpDigit, "
        ":DataDigit, :CodOAg, :NumRmd, :SerieRmd, :ModRmd, :NumReq, :OperConf, :Operador, :MotViag)");
    // Empty text is stored as NULL through AtribuirParametro, so optional fields such as the
    // telephone or the requisition number need no test of their own.
    auto texto = [&](const char* n, const std::string& v) { AtribuirParametro(q, n, Variant(v)); };
    // Dates and times go to their own column kinds; a zero value is NULL either way.
    auto data = [&](const char* n, TDateTime v) {
        if (double(v) == 0) AtribuirParametro(q, n, Variant(v));
        else q.ParamByName(n).SetAsDate(platform::DateOf(v));
    };
    auto hora = [&](const char* n, TDateTime v) {
        if (double(v) == 0) AtribuirParametro(q, n, Variant(v));
        else q.ParamByName(n).SetAsTime(platform::TimeOf(v));
    };
    // An amount of 0 is stored as 0, not NULL. TotalPassagemPrincipal adds several of these
    // columns in SQL, where a single NULL would turn the whole sum into NULL.
    auto valor = [&](const char* n, Currency v) { AtribuirParametro(q, n, Variant(v)); };
    texto("Codigo", p.FCodigo);
    texto("Empresa", p.FViagem_Empresa);
    texto("Modelo", p.FModelo);
    texto("Serie", p.FSerie);
    texto("Bilhete", p.FNumero);
    data("Venda", p.FVenda_Data);
    hora("Hora", p.FVenda_Hora);
    data("Saida", p.FViagem_DataSaida);
    data("Viagem", p.FViagem_DataPartida);
    hora("HorInic", p.FViagem_HoraSaida);
    hora("HorPart", p.FViagem_HoraPartida);
    // CodLin takes the sale's line and Linha the trip's. Executar sets both to the same code; the
    // summaries filter by CodLin.
    texto("CodLin", p.FVenda_Linha);
    texto("Linha", p.FViagem_Linha);
    texto("Sentido", p.Viagem_Sentido());
    texto("Categ", p.FViagem_Categoria);
    texto("Poltrona", p.FPoltrona);
    texto("CodOrig", p.FOrigem.FCodigo);
    texto("CodDes", p.FDestino.FCodigo);
    texto("CodEmb", p.FEmbarque.FCodigo);
    texto("Desemb", p.FDesembarque.FCodigo);
    valor("Tarifa", p.FTarifa);
    valor("Seguro", p.FSeguro);
    valor("TaxaEmb", p.FTaxaEmbarque);
    valor("Balsa", p.FBalsa);
    valor("Pedagio", p.FPedagio);
    valor("ExcBag", p.FExcessoBagagem);
    valor("Desconto", p.FDesconto);
    valor("Acres", p.FAcrescimo);
    // Two agencies are kept: CodAgExt is the one that issued the ticket, Agencia the one that
    // marked it.
    texto("CodAgExt", p.FAgencia_Emitiu.FCodigo);
    texto("Agencia", p.FAgencia_Marcou.FCodigo);
    texto("TipoBilh", p.FTipo);
    texto("SitBilh", p.FSituacao);
    texto("Tipo", "1");
    texto("TipLin", p.FViagem_LinhaTipo);
    texto("NomePass", p.FPassageiro.FNome);
    texto("NumDoc", p.FPassageiro.FNumDoc);
    texto("OrgExp", p.FPassageiro.FOrgExp);
    texto("Fone", p.FPassageiro.FTelefone);
    texto("Class", p.FClassificacao);
    texto("TipoSI", p.TipoSI());
    texto("OpDigit", p.FOperador_Digitou.FCodigoSAT);
    data("DataDigit", p.FVenda_DataDigitacao);
    texto("CodOAg", p.FRMD.FTipo);
    texto("NumRmd", p.FRMD.FNumero);
    texto("SerieRmd", p.FRMD.FSerie);
    texto("ModRmd", p.FRMD.FModelo);
    texto("NumReq", p.FRequisicao);
    texto("OperConf", p.FOperador_Confirmou.FCodigoSAT);
    texto("Operador", p.FOperador_Emitiu.FCodigoSAT);
    texto("MotViag", p.FViagem_Motivo);
    // The database's own text goes to the log, when there is a context to log to, and the caller
    // gets a short message. The exception goes on up, so the steps after the insertion are not
    // reached.
    try {
        q.ExecSQL();
    } catch (const std::exception& e) {
        if (Context()) ContextoDe(*this).InserirLog("TSMPassagem.InserirPassagem: " + std::string(e.what()));
        throw platform::Exception("Erro ao gravar a passagem!");
    }
    // Must be read on the same connection and before another insertion there, since LastInsertId
    // reports the latest one. The discounts, history and cash entry written next add rows of their
    // own.
    p.FPassagem_Id = int32_t(FConexaoGravacao->LastInsertId());
}

// Writes the row's four discount kinds, one call each on the same object, without testing for 0
// here. The ticket is identified by its form rather than its id, and the form's parts are passed
// as the row holds them, not in the padded spelling of the ticket table.
void TSMPassagem::GravarDescontos(const TLinhaVenda& L, const TPassagem& p, TDateTime DataHora) {
    TKaDescontoPassagem d;
    d.Connection = FConexaoGravacao;
    d.Empresa = L.Bilhete_Empresa();
    d.Modelo = L.Bilhete_Modelo();
    d.Serie = L.Bilhete_Serie();
    d.Bilhete = L.Bilhete_Numero();
    d.Agencia = p.FAgencia_Emitiu.FCodigo;
    d.UsuarioSAT = p.FOperador_Emitiu.FCodigoSAT;
    d.Nome = L.Passageiro_Nome();
    d.Telefone = L.Passageiro_Telefone();
    d.DataHoraGravacao = DataHora;
    d.ReciboManual = true;
    d.Gravar("Recurso", L.DescontoRecurso(), "");
    d.Gravar("Efetivo", L.DescontoEfetivo(), "");
    d.Gravar("Autorizado", L.DescontoAutorizado(), "");
    d.Gravar("Limite", L.DescontoLimite(), "");
}

void TSMPassagem::IncluirHistorico(int32_t Passagem_Id, const std::string& Texto) {
    // A missing id is logged and the method returns without raising, so a history entry that
    // cannot be filed does not by itself stop the caller's work.
    if (Passagem_Id == 0) {
        ContextoDe(*this).InserirLog("Erro ao gravar Histórico de passagem! Passagem_Id = 0");
        return;
    }
    // The host's writer numbers the entry under the ticket's row lock, as every other
    // history writer does: two sessions never take the same order number.
    dadosreferencia::GravarHistoricoPassagem(Passagem_Id, Texto, FConexaoGravacao);
}

// Classifies a stretch by where its ends lie: "2" within one state, "3" between states of one
// country, "4" between countries. A code that is not found, or whose locality is missing, gives
// empty text. The state and region joins are outer, so a locality without a state still yields a
// row to compare.
std::string TSMPassagem::TipoLinhaTrecho(const std::string& Origem_Codigo, const std::string& Destino_Codigo) {
    platform::Query q(FConexaoLeitura);
    q.SetSQL("SELECT LocOrigem.UF_Id AS UfOrigem, RegOrigem.Pais_Id AS PaisOrigem, "
             "LocDestino.UF_Id AS UfDestino, RegDestino.Pais_Id AS PaisDestino "
             "FROM Seccionamento AS Origem "
             "JOIN Localidade AS LocOrigem ON LocOrigem.Id = Origem.Localidade_Id "
             "LEFT JOIN Uf AS UfO ON UfO.Id = LocOrigem.UF_Id "
             "LEFT JOIN PaisRegiao AS RegOrigem ON RegOrigem.Id = UfO.PaisRegiao_Id "
             "JOIN Seccionamento AS Destino ON Destino.Codigo = :Destino "
             "JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
             "LEFT JOIN Uf AS UfD ON UfD.Id = LocDestino.UF_Id "
             "LEFT JOIN PaisRegiao AS RegDestino ON RegDestino.Id = UfD.PaisRegiao_Id "
             "WHERE Origem.Codigo = :Origem");
    q.ParamByName("Origem").SetAsString(Origem_Codigo);
    q.ParamByName("Destino").SetAsString(Destino_Codigo);
    q.Open();
    if (q.IsEmpty()) return "";
    const bool mesmoPais = q.FieldByName("PaisOrigem").AsString() == q.FieldByName("PaisDestino").AsString();
    const bool mesmaUf = q.FieldByName("UfOrigem").AsString() == q.FieldByName("UfDestino").AsString();
    // The same state counts only together with the same country, so the order of the tests
    // matters: "3" is reached only once the states are known to differ.
    if (mesmoPais && mesmaUf) return "2";
    if (mesmoPais) return "3";
    return "4";
}

std::string TSMPassagem::GerarNumeroRmd(const std::string& TipoBilhete, const std::string& TipoLinha,
                                        const std::string& Agencia_Codigo, const std::string& TipoRMD,
                                        const std::string& TipoSI, const std::string& Classificacao,
                                        TDateTime DataVenda) {
    auto principal = platform::rpc::ServerModule::Create<TSMPrincipal>(Context());
    // The arguments change order on the way: the date goes first and the classification ahead of
    // the SI type. Nearly all are strings, so two swapped by mistake would still compile.
    return principal->GerarNumRmd(DataVenda, TipoBilhete, TipoLinha, Classificacao, TipoSI, TipoRMD,
                                  Agencia_Codigo);
}

// Tells whether a ticket, or the voucher it was issued from, has already boarded. It climbs from
// linked to principal ticket until it finds a boarding item, then looks down for the ticket issued
// from that one. If 300 was issued from voucher 200 and 200 boarded, the first pass finds nothing
// for 300, the second finds the boarding of 200, and the answer names the form of 300.
bool TSMPassagem::EmbarqueRealizado(int32_t iPassagem_Id, std::string& sMsg, std::string& sEmpresa,
                                    std::string& sModelo, std::string& sSerie, std::string& sBilhete) {
    // The outputs are cleared first, so an answer of false leaves them all empty, whatever the
    // caller passed in.
    sMsg.clear();
    sEmpresa.clear();
    sModelo.clear();
    sSerie.clear();
    sBilhete.clear();
    // A voucher chain is short; a link table edited by hand into a cycle must not loop.
    int32_t id = iPassagem_Id;
    for (int passo = 0; passo < 10; ++passo) {
        platform::Query q(FConexaoLeitura);
        q.SetSQL("SELECT CONCAT(Seccionamento.Codigo, ' - ', Seccionamento.Nome) AS Agencia, "
                 "EmbarqueItem.DataHoraEmbarque, Passagem.Poltrona "
                 "FROM VRK.EmbarqueItem "
                 "JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = EmbarqueItem.MSGPA50_Id "
                 "LEFT JOIN VRK.Embarque ON Embarque.Id = EmbarqueItem.Embarque_Id "
                 "LEFT JOIN VRK.Seccionamento ON Seccionamento.Id = Embarque.Seccionamento_Id "
                 "WHERE EmbarqueItem.MSGPA50_Id = :Id ORDER BY EmbarqueItem.Id LIMIT 1");
        q.ParamByName("Id").SetAsInteger(id);
        q.Open();
        // Without a boarding item the search goes on with the principal ticket of the type 10
        // link. A ticket with no such link ends it with false.
        if (q.IsEmpty()) {
            platform::Query v(FConexaoLeitura);
            v.SetSQL("SELECT Passagem_Id_Principal FROM VRK.PassagemVinculo WHERE Passagem_Id_Vinculada = :Id "
                     "AND Tipo = 10 ORDER BY Id LIMIT 1");
            v.ParamByName("Id").SetAsInteger(id);
            v.Open();
            if (v.IsEmpty() || v.Fields(0).IsNull()) return false;
            id = v.Fields(0).AsInteger();
            continue;
        }
        const std::string agencia = q.FieldByName("Agencia").AsString();
        const std::string quando =
            q.FieldByName("DataHoraEmbarque").IsNull()
                ? std::string()
                : platform::FormatDateTime("dd/mm/yyyy hh:nn:ss", q.FieldByName("DataHoraEmbarque").AsDateTime());
        const std::string embarque =
            "Embarque já realizado!\r\nAgência: " + agencia + "\r\nData e hora do embarque: " + quando;
        platform::Query v(FConexaoLeitura);
        v.SetSQL("SELECT Vinculada.Empresa, Vinculada.Modelo, Vinculada.Serie, Vinculada.Bilhete "
                 "FROM VRK.PassagemVinculo JOIN DaROD.MSGPA50 AS Vinculada "
                 "  ON Vinculada.Id = PassagemVinculo.Passagem_Id_Vinculada "
                 "WHERE PassagemVinculo.Passagem_Id_Principal = :Id AND PassagemVinculo.Tipo = 10 "
                 "ORDER BY PassagemVinculo.Id LIMIT 1");
        v.ParamByName("Id").SetAsInteger(id);
        v.Open();
        // A ticket issued from the boarded one takes priority: its form fills the outputs and the
        // message carries the boarding details after it. This answer does not depend on the seat
        // number.
        if (!v.IsEmpty()) {
            sEmpresa = v.FieldByName("Empresa").AsString();
            sModelo = v.FieldByName("Modelo").AsString();
            sSerie = v.FieldByName("Serie").AsString();
            sBilhete = v.FieldByName("Bilhete").AsString();
            sMsg = "BP-e já emitido para este VOUCHER\r\nBP-e " + sEmpresa + " / " + sModelo + " / " + sSerie +
                   " / " + sBilhete + "\r\n\r\n" + embarque;
            return true;
        }
        const auto& pol = q.FieldByName("Poltrona");
        // With no linked ticket, the boarding counts only when the ticket has a seat. "07" answers
        // true with the message alone, the form outputs staying empty; NULL, "00" or text that is
        // not a number answers false.
        if (!pol.IsNull() && platform::StrToIntDef(platform::Trim(pol.AsString()), 0) != 0) {
            sMsg = embarque;
            return true;
        }
        return false;
    }
    return false;
}

bool TSMPassagem::ExisteAutorizacaoParaSubstituicao(int32_t pPassagem_Id) {
    platform::Query q(FConexaoLeitura);
    // One row for the ticket is enough. Neither a date nor a state of the authorisation takes part
    // in the answer.
    q.SetSQL("SELECT 1 FROM VRK.AutorizacaoSubstituicao WHERE Passagem_Id = :Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    return !q.IsEmpty();
}

// Kept for callers that know two flags: it runs the V2 query and drops the third. When the
// exemption is not found, both outputs keep the values the caller gave them.
bool TSMPassagem::ExisteIsencaoSubstituicao(int32_t iSubstituicaoIsencao_Id, bool& eMulta, bool& eDiferencaTrecho) {
    bool trecho = false;
    return ExisteIsencaoSubstituicaoV2(iSubstituicaoIsencao_Id, eMulta, eDiferencaTrecho, trecho);
}

bool TSMPassagem::ExisteIsencaoSubstituicaoV2(int32_t iSubstituicaoIsencao_Id, bool& eMulta, bool& eDiferencaTrecho,
                                              bool& eTrecho) {
    platform::Query q(FConexaoLeitura);
    q.SetSQL("SELECT eMulta, eDiferenca, eTrecho FROM VRK.SubstituicaoIsencao WHERE Id = :Id");
    q.ParamByName("Id").SetAsInteger(iSubstituicaoIsencao_Id);
    q.Open();
    // An unknown id returns before the flags are assigned, so they are meaningful only when the
    // answer is true.
    if (q.IsEmpty()) return false;
    // Only a stored 1 turns a flag on; NULL and other numbers count as off. The second flag is
    // read from the column eDiferenca.
    eMulta = !q.Fields(0).IsNull() && q.Fields(0).AsInteger() == 1;
    eDiferencaTrecho = !q.Fields(1).IsNull() && q.Fields(1).AsInteger() == 1;
    eTrecho = !q.Fields(2).IsNull() && q.Fields(2).AsInteger() == 1;
    return true;
}

// Returns every ticket sold in the same stretch-by-stretch sale as the given one, itself included,
// in the order of the items. The ticket join is outer, so an item without its ticket still
// appears, with empty ticket columns. When the ticket belongs to no such sale the flag is false
// and the packet has no rows.
platform::Variant TSMPassagem::ExisteTrechoaTrecho(int32_t pPassagem_id, bool& eVendaTrecho) {
    platform::Query q(FConexaoLeitura);
    q.SetSQL("SELECT Passagem.id, Passagem.Codigo, Passagem.Modelo, Passagem.serie, Passagem.bilhete, "
             "Item.VendaTrecho_Id FROM VRK.VendaTrechoItem AS Item "
             "LEFT JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
             "WHERE Item.VendaTrecho_Id IN (SELECT VendaTrecho_Id FROM VRK.VendaTrechoItem WHERE MSGPA50_Id = :Id) "
             "ORDER BY Item.Id");
    q.ParamByName("Id").SetAsInteger(pPassagem_id);
    q.Open();
    eVendaTrecho = !q.IsEmpty();
    return evento::Pacote(q);
}

// Works on the original ticket that Func_PassagemOriginal gives, not on the one asked about. The
// requisition and contract come from one query, the ALP and the total from another, so the first
// two can be filled while the total is 0.
platform::Currency TSMPassagem::TotalPassagemPrincipal(int32_t pPassagem_Id, int32_t& pALP_Id, int32_t& pContrato_Id,
                                                      int32_t& pRequisicao_Id) {
    pALP_Id = pContrato_Id = pRequisicao_Id = 0;
    platform::Query q(FConexaoLeitura);
    q.SetSQL("SELECT Func_PassagemOriginal(:Id)");
    q.ParamByName("Id").SetAsInteger(pPassagem_Id);
    q.Open();
    // No original found becomes id 0, which the two queries below then search for in the same way
    // as another id.
    const int32_t original = q.IsEmpty() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();

    // The temporary record holds no ticket id here, so it is joined on company, model, series and
    // number; all four must match as stored, padding included. If several match, the one with the
    // lowest Id is used.
    q.SetSQL("SELECT Temp.Requisicao_Id, Temp.Contrato_Id FROM DaROD.MSGPA50 AS Passagem "
             "JOIN VRK.PassagemTemp AS Temp ON Temp.A50cEmpresa = Passagem.Empresa "
             "  AND Temp.A50cModelo = Passagem.Modelo AND Temp.A50cSerie = Passagem.Serie "
             "  AND Temp.A50cBilhete = Passagem.Bilhete "
             "WHERE Passagem.Id = :Id ORDER BY Temp.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(original);
    q.Open();
    if (!q.IsEmpty()) {
        pRequisicao_Id = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
        pContrato_Id = q.Fields(1).IsNull() ? 0 : q.Fields(1).AsInteger();
    }

    // Fare 80, boarding fee 5, insurance 2, toll 3, ferry 0 and intermediation 10 give 100. The
    // joins are inner: a ticket without a complement, or not issued under an ALP, gives no row,
    // and the method returns 0 with pALP_Id still 0.
    q.SetSQL("SELECT ALP.Id, Passagem.Tarifa + Passagem.TaxaEmb + Passagem.Seguro + Passagem.Pedagio + "
             "Passagem.Balsa + Complemento.IntermediacaoValor AS Total "
             "FROM DaROD.MSGPA50 AS Passagem "
             "JOIN DaROD.MSGPA50Complemento AS Complemento ON Complemento.MSGPA50_Id = Passagem.Id "
             "JOIN VRK.ALPPassagemEmitida AS Emitida ON Emitida.MSGPA50_Id = Passagem.Id "
             "JOIN VRK.ALPPassagem ON ALPPassagem.Id = Emitida.ALPPassagem_Id "
             "JOIN VRK.ALP ON ALP.Id = ALPPassagem.ALP_Id "
             "WHERE Passagem.Id = :Id ORDER BY Emitida.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(original);
    q.Open();
    if (q.IsEmpty()) return Currency();
    pALP_Id = q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
    return q.Fields(1).IsNull() ? Currency() : q.Fields(1).AsCurrency();
}

// Completes and binds a summary statement. It puts the caller's condition at each mark, then sets
// the parameters that the three summaries share: line, direction, dates, hour and period text. A
// statement passed here must contain all of them. SentidoTexto is not among them, so a summary
// that uses it binds it after this call.
void TSMPassagem::FiltroResumo(platform::Query& q, const std::string& sql, const std::string& pLinha_Codigo,
                               const std::string& pSentido, const std::string& pFiltroRMD,
                               const std::string& pHoraSaida, TDateTime pDataInicial, TDateTime pDataFinal) {
    // The caller's condition is rebuilt by the filter validator over the ticket table's
    // own columns and bound; it never reaches the statement as typed.
    std::string filtro = platform::Trim(pFiltroRMD);
    // Callers may send the condition with a leading AND, which is added again below. "AND Tarifa >
    // 0" becomes "Tarifa > 0"; the fourth character must be a blank or a parenthesis, so a name
    // that merely begins with those letters is left whole. The size test guards the reading of
    // that character.
    if (filtro.size() >= 4 && platform::UpperCase(filtro.substr(0, 3)) == "AND" &&
        (filtro[3] == ' ' || filtro[3] == '(' || filtro[3] == '\t' || filtro[3] == '\r' || filtro[3] == '\n'))
        filtro = platform::Trim(filtro.substr(3));
    platform::SqlFilterResult condicao;
    if (!filtro.empty()) condicao = platform::SqlFilter::Validate(filtro, ColunasPassagem(*FConexaoLeitura));
    std::string texto = sql;
    const std::string marca = "/*FILTRO*/";
    const std::string trocar = condicao.Sql.empty() ? std::string() : " AND " + condicao.Sql;
    // There can be more than one mark, as in ResumoPassagensTrecho. The search resumes after the
    // inserted text, so that text is never scanned again. With no condition the marks are simply
    // removed.
    for (size_t pos = texto.find(marca); pos != std::string::npos; pos = texto.find(marca, pos + trocar.size()))
        texto.replace(pos, marca.size(), trocar);
    q.SetSQL(texto);
    q.ParamByName("Linha").SetAsString(pLinha_Codigo);
    q.ParamByName("Sentido").SetAsString(Sentido12(pSentido));
    q.ParamByName("DataInicial").SetAsDate(platform::DateOf(pDataInicial));
    q.ParamByName("DataFinal").SetAsDate(platform::DateOf(pDataFinal));
    // A blank hour is bound as NULL, which makes the hour test in kFiltroComum true for each
    // ticket; otherwise only trips starting at exactly that time count.
    if (platform::Trim(pHoraSaida).empty()) q.ParamByName("HoraSaida").SetValue(platform::Variant::Null());
    else q.ParamByName("HoraSaida").SetAsTime(platform::StrToTime(platform::Trim(pHoraSaida)));
    q.ParamByName("Periodo").SetAsString(platform::FormatDateTime("dd/mm/yyyy", pDataInicial) + " até " +
                                         platform::FormatDateTime("dd/mm/yyyy", pDataFinal));
    // The condition's values are bound last because its parameters exist in the query only once
    // SetSQL has received the completed text.
    condicao.Bind(q);
}

namespace {
// Conditions shared by the counts of all three summaries. The statement must call the ticket table
// Passagem; both dates are included in the range, and a ticket counts by the trip's start date,
// not its sale date. The text ends in a space so that callers can append further conditions.
constexpr const char* kFiltroComum =
    "Passagem.CodLin = :Linha AND Passagem.Sentido = :Sentido "
    "AND Passagem.Saida BETWEEN :DataInicial AND :DataFinal "
    "AND (:HoraSaida IS NULL OR Passagem.HorInic = :HoraSaida) "
    "AND Passagem.SitBilh = 'N' AND Passagem.Viagem IS NOT NULL ";
// Ticket types the summaries count. Type '04', which SobreporReservas treats as a reservation, is
// not in the list, so reserved seats do not add to the figures.
constexpr const char* kTiposResumo =
    "('01', '02', '03', '07', '11', '12', '13', '14', '15', '16', '17', '18')";
}  // namespace

platform::Variant TSMPassagem::ResumoPassagensItinerario(const std::string& pLinha_Codigo, const std::string& pSentido,
                                                        const std::string& pFiltroRMD, const std::string& pHoraSaida,
                                                        TDateTime pDataInicial, TDateTime pDataFinal) {
    platform::Query q(FConexaoLeitura);
    // One row per pair of boarding and alighting points, ordered by how far along the line they
    // lie. The distance is the difference between two positions: alighting at km 320 after
    // boarding at km 120 gives 200.
    FiltroResumo(
        q,
        std::string("SELECT CONCAT(Embarque.Codigo, ' - ', Embarque.Nome) AS Embarque, "
                    "CONCAT(Desembarque.Codigo, ' - ', Desembarque.Nome) AS Desembarque, "
                    "Func_LinhaKmPercurso(:Linha, Desembarque.Codigo, :SentidoTexto) - "
                    "Func_LinhaKmPercurso(:Linha, Embarque.Codigo, :SentidoTexto) AS KmPercurso, "
                    "COUNT(*) AS QtdPassagem, "
                    "CONCAT(Linha.Codigo, ' - ', IFNULL(LinhaOrigem.Nome, ''), ' x ', IFNULL(LinhaDestino.Nome, '')) "
                    "  AS Linha_Descricao, :SentidoTexto AS Sentido, :Periodo AS Periodo "
                    "FROM DaROD.MSGPA50 AS Passagem "
                    "JOIN Seccionamento AS Embarque ON Embarque.Codigo = Passagem.CodEmb "
                    "JOIN Seccionamento AS Desembarque ON Desembarque.Codigo = Passagem.Desemb "
                    "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
                    "LEFT JOIN Seccionamento AS LinhaOrigem ON LinhaOrigem.Id = Linha.SeccionamentoOrigem_Id "
                    "LEFT JOIN Seccionamento AS LinhaDestino ON LinhaDestino.Id = Linha.SeccionamentoDestino_Id "
                    "WHERE ") +
            kFiltroComum + "AND Passagem.TipoBilh IN " + kTiposResumo +
            "/*FILTRO*/ GROUP BY Embarque.Id, Desembarque.Id "
            "ORDER BY MIN(Func_LinhaKmPercurso(:Linha, Embarque.Codigo, :SentidoTexto)), "
            "MIN(Func_LinhaKmPercurso(:Linha, Desembarque.Codigo, :SentidoTexto))",
        pLinha_Codigo, pSentido, pFiltroRMD, pHoraSaida, pDataInicial, pDataFinal);
    // Bound here, in the caller's own spelling, because FiltroResumo only sets the "1" or "2" form
    // used by the ticket table. It must follow that call, which sets the statement's text.
    q.ParamByName("SentidoTexto").SetAsString(pSentido);
    q.Open();
    return evento::Pacote(q);
}

platform::Variant TSMPassagem::ResumoPassagensTipo(const std::string& pLinha_Codigo, const std::string& pSentido,
                                                  const std::string& pFiltroRMD, const std::string& pHoraSaida,
                                                  TDateTime pDataInicial, TDateTime pDataFinal) {
    platform::Query q(FConexaoLeitura);
    // The inner query gives each ticket a label and the outer one counts by label, so types '01'
    // and '07' share one row. The CASE takes the first match: a form whose product is a courtesy
    // is counted as such whatever its ticket type, and type '11' is partial with a fare above 0,
    // otherwise free. The filter's mark sits inside, where the alias Passagem is visible.
    FiltroResumo(q,
                 std::string("SELECT TipoPassagem, COUNT(*) AS QtdPassagem, :Periodo AS Periodo FROM ("
                             "SELECT CASE WHEN (SELECT Produto.SubTipo FROM PessoaEmpresa "
                             "  JOIN ModeloImpresso ON ModeloImpresso.Codigo = TRIM(Passagem.Modelo) "
                             "  JOIN SerieImpresso ON SerieImpresso.Codigo = TRIM(Passagem.Serie) "
                             "  JOIN ProdutoImpresso ON ProdutoImpresso.ModeloImpresso_id = ModeloImpresso.Id "
                             "   AND ProdutoImpresso.SerieImpresso_id = SerieImpresso.Id "
                             "  JOIN Produto ON Produto.Id = ProdutoImpresso.Produto_Id "
                             "   AND Produto.Pessoa_Id_Empresa = PessoaEmpresa.Pessoa_Id "
                             "  WHERE PessoaEmpresa.Codigo = Passagem.Codigo ORDER BY ProdutoImpresso.Id LIMIT 1) "
                             "  = 'Cortesia' THEN 'Cortesia' "
                             "WHEN Passagem.TipoBilh IN ('01', '07') THEN 'Normal' "
                             "WHEN Passagem.TipoBilh = '02' THEN 'Requisitada' "
                             "WHEN Passagem.TipoBilh = '03' THEN 'ALP' "
                             "WHEN Passagem.TipoBilh = '06' THEN 'Passe' "
                             "WHEN Passagem.TipoBilh = '09' THEN 'Conexão' "
                             "WHEN Passagem.TipoBilh = '11' AND Passagem.Tarifa > 0 THEN 'Idoso parcial' "
                             "WHEN Passagem.TipoBilh = '11' THEN 'Idoso gratuita' "
                             "WHEN Passagem.TipoBilh = '12' THEN 'Televenda' "
                             "WHEN Passagem.TipoBilh = '13' THEN 'Excesso de bagagem' "
                             "WHEN Passagem.TipoBilh = '15' THEN 'Internet' "
                             "WHEN Passagem.TipoBilh = '16' THEN 'Militar' "
                             "WHEN Passagem.TipoBilh = '17' THEN 'Cortesia' "
                             "WHEN Passagem.TipoBilh = '18' THEN 'Estudante parcial' "
                             "ELSE 'Desconhecido' END AS TipoPassagem "
                             "FROM DaROD.MSGPA50 AS Passagem "
                             "WHERE ") +
                     kFiltroComum + "AND Passagem.TipoBilh IN " + kTiposResumo +
                     "/*FILTRO*/) AS Tipos GROUP BY TipoPassagem ORDER BY TipoPassagem",
                 pLinha_Codigo, pSentido, pFiltroRMD, pHoraSaida, pDataInicial, pDataFinal);
    q.Open();
    return evento::Pacote(q);
}

platform::Variant TSMPassagem::ResumoPassagensTrecho(const std::string& pLinha_Codigo, const std::string& pSentido,
                                                    const std::string& pFiltroRMD, const std::string& pHoraSaida,
                                                    TDateTime pDataInicial, TDateTime pDataFinal) {
    // Boardings accept more types than alightings, which use kTiposResumo. A ticket of type '06'
    // therefore adds to QtdEmbarque at its boarding point and to nothing where it alights, and the
    // two columns need not add up to the same total.
    constexpr const char* kTiposEmbarque =
        "('01', '02', '03', '06', '07', '08', '10', '11', '12', '13', '14', '15', '16', '17', '18', '20', '21', "
        "'22', '23', '28', '29', '30')";
    platform::Query q(FConexaoLeitura);
    // Starts from the stops of the line's routes and counts tickets in subqueries, so a stop where
    // nobody boards or alights still appears, with 0. A stop may be on several routes, hence the
    // grouping and the smallest distance. Platform and time come from one confirmed trip, on the
    // first date at the given hour, even when the range covers more days; without an hour no trip
    // is found, and the one-row Trip table keeps the stops with a NULL trip.
    FiltroResumo(
        q,
        std::string("SELECT Secc.Codigo AS Secc_Codigo, Secc.Nome AS Secc_Nome, Secc.Tipo AS Secc_Tipo, "
                    "MIN(Km.KmPercurso) AS Secc_KmPercurso, "
                    "(SELECT COUNT(*) FROM DaROD.MSGPA50 AS Passagem WHERE ") +
            kFiltroComum + "AND Passagem.CodEmb = Secc.Codigo AND Passagem.TipoBilh IN " + kTiposEmbarque +
            "/*FILTRO*/) AS QtdEmbarque, "
            "(SELECT COUNT(*) FROM DaROD.MSGPA50 AS Passagem WHERE " +
            kFiltroComum + "AND Passagem.Desemb = Secc.Codigo AND Passagem.TipoBilh IN " + kTiposResumo +
            "/*FILTRO*/) AS QtdDesembarque, "
            "CONCAT(Linha.Codigo, ' - ', IFNULL(LinhaOrigem.Nome, ''), ' x ', IFNULL(LinhaDestino.Nome, '')) "
            "  AS Linha_Descricao, :SentidoTexto AS Sentido, Trip.Viagem_id, "
            "Func_ViagemItemPlataforma(Trip.Viagem_id, Secc.Id) AS Plataforma, "
            "Func_ViagemItem_TempoTotal(Trip.Viagem_id, Secc.Id) AS Tempo, :Periodo AS Periodo "
            "FROM Linha "
            "JOIN ItinerarioLinhaRota AS Itinerario ON Itinerario.Linha_Id = Linha.Id "
            "JOIN ComplementoRota ON ComplementoRota.Rota_Id = Itinerario.Rota_Id "
            "JOIN Seccionamento AS Secc ON Secc.Id = ComplementoRota.Seccionamento_Id "
            "JOIN LinhaKmTempo AS Km ON Km.ItinerarioLinhaRota_Id = Itinerario.Id "
            "  AND Km.ComplementoRota_Id = ComplementoRota.Id AND Km.Sentido IN (:Sentido, :SentidoTexto) "
            "LEFT JOIN Seccionamento AS LinhaOrigem ON LinhaOrigem.Id = Linha.SeccionamentoOrigem_Id "
            "LEFT JOIN Seccionamento AS LinhaDestino ON LinhaDestino.Id = Linha.SeccionamentoDestino_Id "
            "CROSS JOIN (SELECT (SELECT Viagem.Id FROM Viagem JOIN Horario ON Horario.Id = Viagem.Horario_Id "
            "  JOIN Linha AS L ON L.Id = Horario.Linha_Id WHERE L.Codigo = :Linha "
            "  AND Horario.Sentido = :SentidoTexto AND Viagem.Confirmado = 1 AND Viagem.DataSaida = :DataInicial "
            "  AND Viagem.HoraSaida = :HoraSaida ORDER BY Viagem.Id LIMIT 1) AS Viagem_id) AS Trip "
            "WHERE Linha.Codigo = :Linha "
            "GROUP BY Secc.Id, Secc.Codigo, Secc.Nome, Secc.Tipo, Linha.Codigo, LinhaOrigem.Nome, LinhaDestino.Nome, "
            "Trip.Viagem_id ORDER BY Secc_KmPercurso",
        pLinha_Codigo, pSentido, pFiltroRMD, pHoraSaida, pDataInicial, pDataFinal);
    q.ParamByName("SentidoTexto").SetAsString(pSentido);
    q.Open();
    return evento::Pacote(q);
}
