// uServicoApoioGravacao: the replacement of a still valid reservation by the ticket sold on
// its seat, and the small look-ups the recording paths share (open sale, agency clocks and
// ids, state of a stretch, voucher company, trip reason): TServicoApoioGravacao
// (recording/uServicoApoioGravacao.h) and its publication on the sales module.
#include <string>
#include <vector>

#include "base/KaUtils.h"
#include "base/uSeccionamento.h"
#include "base/uClassDetalhePassagem.h"
#include "base/uUtil.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include "pricing/uServicosPrecificacao.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uSMVendas.h"
#include "sales/uVendasConexoes.h"
#include "sales/recording/uMemoriaGravacao.h"
#include "host/uDadosReferencia.h"

// Ties the published names to the object that TSMVendas::ApoioGravacao returns.
// SeccionamentoIdNaGravacao takes a pointer to the round's memory, so clients get the plain
// SeccionamentoId instead.
void TServicoApoioGravacao::Publish(platform::rpc::MethodTable<TSMVendas>& table) {
    auto t = table.Service<&TSMVendas::ApoioGravacao>();
    t.Publish("VerificarVendaEmAberto", &TServicoApoioGravacao::VerificarVendaEmAberto,
              {"TipoVenda", "Agencia_Codigo", "Agente_Id", "Usuario_Id"}).Reads();
    t.Publish("DataHoraSeccionamento", &TServicoApoioGravacao::DataHoraSeccionamento, {"Agencia"}).Reads();
    t.Publish("SeccionamentoId", &TServicoApoioGravacao::SeccionamentoId, {"Codigo"}).Reads();
}

// Selects the matching reservations first, then marks, links and records each in turn. No match is
// not an error and writes nothing. It neither commits nor rolls back, so when it throws the caller
// must undo what was written before.
void TServicoApoioGravacao::SubstituirReserva(const TDetalhePassagem& Passagem, platform::Connection* Conexao,
                                        int32_t Passagem_Id) {
    // There is no fallback to gravacao_, since the marks must stand or fall with the caller's
    // sale.
    if (!Conexao) throw platform::Exception("Conexão não informada.");
    platform::Query q(Conexao);
    // A reservation is a row of type '04', or of type '01' with the form RESERVA and series 99999.
    // It is still valid until its departure from the boarding agency, in that agency's local time:
    // one leaving at 14:00 matches at 14:00:00 and not a second later, unless the ALP condition
    // keeps it. DISTINCT is needed because the joins to schedules and trips can repeat a
    // reservation, which would then be linked twice.
    q.SetSQL(
        // The trip is looked up only for an ALP reservation's boarding check: a departure
        // without a trip row still ends the reservation its seat was sold over, or the seat
        // map would show the seat reserved and sold and the reservation could be sold again.
        "SELECT DISTINCT Reserva.Id FROM DaRod.MSGPA50 AS Reserva "
        "LEFT JOIN Linha ON Linha.Codigo = Reserva.CodLin "
        "LEFT JOIN Horario ON Horario.Linha_Id = Linha.Id "
        "  AND Horario.Sentido = IF(Reserva.Sentido = '1', 'Ida', 'Volta') "
        "LEFT JOIN Viagem ON Viagem.Horario_Id = Horario.Id AND Viagem.DataSaida = Reserva.Saida "
        "  AND Viagem.HoraSaida = Reserva.HorInic "
        "LEFT JOIN Seccionamento AS Embarque ON Embarque.Codigo = Reserva.CodEmb "
        "WHERE Reserva.CodLin = :CodLin AND Reserva.Saida = :Saida AND Reserva.HorInic = :HorInic "
        "  AND Reserva.Sentido = :Sentido AND Reserva.CodEmb = :CodEmb AND Reserva.Desemb = :Desemb "
        // The seat's number reaches its tickets by index; the text keeps the match exact.
        "  AND Reserva.PoltronaNumero = CAST(NULLIF(REGEXP_SUBSTR(:Poltrona, '^ *[+]?[0-9]+'), '') AS UNSIGNED) "
        "  AND Reserva.Poltrona = :Poltrona "
        "  AND (Reserva.TipoBilh = '04' OR (Reserva.TipoBilh = '01' AND TRIM(Reserva.Modelo) = 'RESERVA' "
        "       AND TRIM(Reserva.Serie) = '99999')) "
        "  AND Reserva.SitBilh = 'N' "
        "  AND (TIMESTAMP(Reserva.Viagem, Reserva.HorPart) >= Func_HoraLocalSecc(Embarque.Id, CURRENT_TIMESTAMP) "
        "       OR (EXISTS (SELECT 1 FROM AlpPassagemReserva WHERE AlpPassagemReserva.MSGPA50_Id = Reserva.Id) "
        "           AND (Viagem.Id IS NULL OR NOT Func_ExisteDigitacaoCarro(Viagem.Id, Embarque.Id)))) "
        "ORDER BY Reserva.Id");
    q.ParamByName("CodLin").SetAsString(Passagem.CodLin);
    q.ParamByName("Saida").SetAsDate(platform::DateOf(Passagem.Saida));
    q.ParamByName("HorInic").SetAsTime(platform::TimeOf(Passagem.HorInic));
    q.ParamByName("Sentido").SetAsString(Passagem.Sentido);
    q.ParamByName("CodEmb").SetAsString(Passagem.CodEmb);
    q.ParamByName("Desemb").SetAsString(Passagem.Desemb);
    // Seat "5" is bound as "05": the expression takes the number 5 from it for PoltronaNumero,
    // while the text comparison needs the two digits. A seat that does not begin with a number
    // turns into null and matches nothing.
    q.ParamByName("Poltrona").SetAsString(PadLeft(Passagem.Poltrona, 2, U'0'));
    q.Open();
    std::vector<int32_t> reservas;
    // The ids are read to the end before the first update, because the loop changes SitBilh, one
    // of the columns this select filters on.
    for (q.First(); !q.Eof(); q.Next()) reservas.push_back(q.Fields(0).AsInteger());

    for (int32_t reserva : reservas) {
        try {
            platform::Query w(Conexao);
            // With 'S' the reservation no longer meets the select's SitBilh = 'N', so a repeated
            // call on the same data does not link it again.
            w.SetSQL("UPDATE DaRod.MSGPA50 SET SitBilh = 'S' WHERE Id = :Id");
            w.ParamByName("Id").SetAsInteger(reserva);
            w.ExecSQL();
            int32_t vendida = Passagem_Id;
            if (vendida == 0) {
                // A voucher's Codigo is its voucher company, not the line's: only a caller
                // without the id falls back on the form key.
                w.SetSQL("SELECT Id FROM DaRod.MSGPA50 WHERE Codigo = :Codigo AND Modelo = :Modelo "
                         "AND Serie = :Serie AND Bilhete = :Bilhete ORDER BY Id LIMIT 1");
                w.ParamByName("Codigo").SetAsString(Passagem.Codigo);
                // The form key is compared in its padded form: a series "1" becomes four spaces
                // and "1", and a ticket "123" becomes "0000000123". Without the padding an
                // unpadded value would not match a padded one.
                w.ParamByName("Modelo").SetAsString(PadLeft(Passagem.Modelo, 10, U' '));
                w.ParamByName("Serie").SetAsString(PadLeft(Passagem.Serie, 5, U' '));
                w.ParamByName("Bilhete").SetAsString(PadLeft(Passagem.Bilhete, 10, U'0'));
                w.Open();
                vendida = w.Eof() ? 0 : w.Fields(0).AsInteger();
            }
            // Zero here means that the key look-up found nothing either; the history below is
            // still written.
            if (vendida != 0) {
                w.SetSQL("INSERT INTO VRK.PassagemVinculo (Passagem_Id_Principal, Passagem_Id_Vinculada, Tipo) "
                         "VALUES (:Principal, :Vinculada, 6)");
                // The reservation is the principal and the sold ticket the linked one. Code that
                // follows the links depends on this direction.
                w.ParamByName("Principal").SetAsInteger(reserva);
                w.ParamByName("Vinculada").SetAsInteger(vendida);
                w.ExecSQL();
            }
            // The text describes the sale that took the seat, not the reservation: operator,
            // agency and form come from Passagem. The time is read on the caller's connection,
            // hence the "Servidor" label beside it.
            const std::string texto =
                "Operação.....: Substituição de reserva\r\n"
                "Servidor DS..: " + std::to_string(ServidorDSConfigurado()) + "\r\n"
                "Data e hora..: " + platform::DateTimeToStr(DataHoraAtual(*Conexao)) + " ( Servidor ) \r\n"
                "Seccionamento: " + Passagem.CodAgExt + "\r\n"
                "Usuário......: " + Passagem.Operador + "\r\n"
                "Empresa......: " + platform::Trim(Passagem.Codigo) + "\r\n"
                "Modelo.......: " + platform::Trim(Passagem.Modelo) + "\r\n"
                "Série........: " + platform::Trim(Passagem.Serie) + "\r\n"
                "Bilhete......: " + PadLeft(Passagem.Bilhete, 10, U'0');
            // The entry goes under the reservation's id, on the same connection, so it disappears
            // with the mark if the transaction is rolled back.
            dadosreferencia::GravarHistoricoPassagem(reserva, texto, Conexao);
        } catch (const std::exception& e) {
            // A lost lock goes up as it is, for the retry of the transaction around.
            if (platform::IsLockConflict(e)) throw;
            // Any other failure stops the loop and reaches the caller as one message naming the
            // reservation.
            throw platform::Exception("não foi possível substituir a reserva anterior. Id: " + std::to_string(reserva));
        }
    }
}

// MAX without GROUP BY returns one row even when no sale matches, holding null, so the null test
// is what produces the 0. The condition on the agency's code also drops sales whose agency is not
// found, despite the LEFT JOIN.
int32_t TServicoApoioGravacao::VerificarVendaEmAberto(int32_t TipoVenda, const std::string& Agencia_Codigo,
                                                int32_t Agente_Id, int32_t Usuario_Id) {
    platform::Query q(leitura_());
    q.SetSQL("SELECT MAX(Venda.Id) AS Id FROM Venda "
             "LEFT JOIN Seccionamento ON Seccionamento.Id = Venda.Seccionamento_Id "
             "WHERE Venda.Tipo = :TipoVenda AND Venda.Confirmada = 0 AND Seccionamento.Codigo = :Agencia "
             "AND Venda.Pessoa_Id_Vendedor = :Agente AND Venda.Usuarios_Id = :Usuario");
    q.ParamByName("TipoVenda").SetAsInteger(TipoVenda);
    q.ParamByName("Agencia").SetAsString(Agencia_Codigo);
    q.ParamByName("Agente").SetAsInteger(Agente_Id);
    q.ParamByName("Usuario").SetAsInteger(Usuario_Id);
    q.Open();
    return q.Eof() || q.Fields(0).IsNull() ? 0 : q.Fields(0).AsInteger();
}

platform::TDateTime TServicoApoioGravacao::DataHoraSeccionamento(int32_t Agencia) {
    return dadosreferencia::DataHoraSeccionamento(*gravacao_(), Agencia);
}

platform::TDateTime TServicoApoioGravacao::DataHoraBanco() { return DataHoraAtual(*gravacao_()); }

// Passes no memory, since a call from a client belongs to no recording round.
int32_t TServicoApoioGravacao::SeccionamentoId(const std::string& Codigo) { return SeccionamentoIdNaGravacao(Codigo, nullptr); }

// Hands LembrarNaGravacao the round's memory, the member that keeps these ids, the key and the
// query to run when the answer is not yet held. The read connection is asked for inside that
// query, so a remembered id needs none.
int32_t TServicoApoioGravacao::SeccionamentoIdNaGravacao(const std::string& Codigo, TMemoriaGravacao* Memoria) {
    return LembrarNaGravacao(Memoria, &TMemoriaGravacao::SeccionamentoIds, Codigo,
                             [&] { return dadosreferencia::Seccionamento_Id(*leitura_(), Codigo); });
}

// Unlike the id look-up, this asks for the read connection before the memory is consulted.
std::string TServicoApoioGravacao::SeccionamentoUFSigla(const std::string& Codigo, TMemoriaGravacao* Memoria) {
    return UFNaGravacao(*leitura_(), Codigo, Memoria);
}

// Static, so that code holding just a connection can call it. It shares the UFs memory with
// SeccionamentoUFSigla, so within a round a state read on one connection also answers for the
// other.
std::string TServicoApoioGravacao::UFNaGravacao(platform::Connection& Conexao, const std::string& Codigo,
                                                TMemoriaGravacao* Memoria) {
    return LembrarNaGravacao(Memoria, &TMemoriaGravacao::UFs, Codigo, [&] { return SiglaUFDoSeccionamento(Conexao, Codigo); });
}

// Tests for RO on both ends, not for equal states: RO to RO is true, RO to AC is false, and so is
// AC to AC. The joins are inner, so a missing agency, locality or state leaves no row and gives
// false.
bool TServicoApoioGravacao::TrechoEstadual(const std::string& Origem_Codigo, const std::string& Destino_Codigo) {
    platform::Query q(leitura_());
    q.SetSQL("SELECT IF(UfOrigem.Sigla = 'RO' AND UfDestino.Sigla = 'RO', 1, 0) AS Estadual "
             "FROM Seccionamento AS Origem "
             "JOIN Localidade AS LocOrigem ON LocOrigem.Id = Origem.Localidade_Id "
             "JOIN Uf AS UfOrigem ON UfOrigem.Id = LocOrigem.UF_Id "
             "JOIN Seccionamento AS Destino ON Destino.Codigo = :Destino "
             "JOIN Localidade AS LocDestino ON LocDestino.Id = Destino.Localidade_Id "
             "JOIN Uf AS UfDestino ON UfDestino.Id = LocDestino.UF_Id "
             "WHERE Origem.Codigo = :Origem");
    q.ParamByName("Origem").SetAsString(Origem_Codigo);
    q.ParamByName("Destino").SetAsString(Destino_Codigo);
    q.Open();
    return !q.Eof() && q.FieldByName("Estadual").AsInteger() == 1;
}

// Takes the write connection from the server object rather than from gravacao_, so the connections
// given to the constructor have no effect here.
std::string TServicoApoioGravacao::EmpresaCodigoVoucher(const std::string& Agencia_Codigo) {
    return dadosreferencia::Empresa_CodigoVoucher(*VelumarServidor->ConexaoMysqlGravacao(), Agencia_Codigo);
}

// The pricing object is built inside the look-up and lives for that one query, so both connections
// are asked for only when the reason is not remembered. The cast fixes the type that the memory
// keeps.
int32_t TServicoApoioGravacao::ViagemMotivoTipoId(const std::string& Motivo, TMemoriaGravacao* Memoria) {
    return LembrarNaGravacao(Memoria, &TMemoriaGravacao::MotivosViagem, Motivo, [&] { return int32_t(TEventoLinha(*gravacao_(), *leitura_()).ViagemMotivoTipo_Id(Motivo)); });
}

// Passes the two functions themselves, not their results: no connection is taken until a method
// calls one. The object is returned by value and holds nothing else, so building one for each call
// costs little.
TServicoApoioGravacao TSMVendas::ApoioGravacao() {
    return TServicoApoioGravacao(vendasconexoes::Gravacao, vendasconexoes::Leitura);
}
