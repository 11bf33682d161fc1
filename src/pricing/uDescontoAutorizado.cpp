// uDescontoAutorizado: the checks of discounts authorised in advance for one pre-printed
// ticket form (see uDescontoAutorizado.h).
#include "base/KaDialogs.h"
#include "base/KaNumbers.h"
#include "host/uSMContainer.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "pricing/uDescontoAutorizado.h"

namespace {

// The ticket form's joins shared by both look-ups.
constexpr const char* kFormulario =
    "FROM VRK.DescontoAutorizado "
    "JOIN VRK.ProdutoIndividual ON ProdutoIndividual.Id = DescontoAutorizado.ProdutoIndividual_Id "
    "JOIN VRK.Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
    "JOIN VRK.PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
    "JOIN VRK.ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
    "JOIN VRK.ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
    "JOIN VRK.SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id ";

// The form is found by company, model, series and number together. A cancelled authorisation is
// dropped here, so both look-ups answer 0 for it instead of refusing.
constexpr const char* kChave =
    "WHERE PessoaEmpresa.Codigo = :Empresa AND ModeloImpresso.Codigo = :Modelo "
    "AND SerieImpresso.Codigo = :Serie AND ProdutoIndividual.Numero = :Bilhete "
    "AND DescontoAutorizado.DataCancelamento IS NULL";

// The message names the value the authorisation holds, not the one the caller sent: "a linha" with
// "120" gives "Passagem com desconto autorizado para a linha 120."
[[noreturn]] void Recusar(const std::string& oque, const std::string& valor) {
    RaiseError("Passagem com desconto autorizado para " + oque + " " + valor + ".");
}

}  // namespace

// Finds the authorisation by the form's key, then compares it with the sale in a fixed order:
// confirmation, agency, trip, stretch. The first difference raises, so the caller gets one message
// even when several values differ. numero is used only when numeroInteiro is false; otherwise
// bilhete.Numero is bound.
double TDescontoAutorizado::Autorizacao(const TKaDescontoBilhete& bilhete, const std::string& numero,
                                        bool numeroInteiro, const std::string& agencia, const std::string& linha,
                                        TDateTime dataSaida, TDateTime horaSaida, const std::string& origem,
                                        const std::string& destino, const std::string& embarque,
                                        const std::string& desembarque) {
    platform::Query q;
    q.SetConnection(Gravacao());
    // The trip comes through LEFT JOINs, so an authorisation without a trip still returns, with
    // line, date and time NULL. The sections use plain joins: an authorisation lacking the
    // requester or a stretch end yields no row and reads as 0.
    q.SetSQL(std::string(
                 "SELECT DescontoAutorizado.Confirmado, Solicitante.Codigo AS Agencia, "
                 "DescontoAutorizado.DataCancelamento, DescontoAutorizado.ValorDescontoAutorizado, "
                 "Origem.Codigo AS Origem, Destino.Codigo AS Destino, Embarque.Codigo AS Embarque, "
                 "Desembarque.Codigo AS Desembarque, Linha.Codigo AS Linha, Viagem.DataSaida, Viagem.HoraSaida ") +
             kFormulario +
             "LEFT JOIN VRK.Viagem ON Viagem.Id = DescontoAutorizado.Viagem_Id "
             "LEFT JOIN VRK.Horario ON Horario.Id = Viagem.Horario_Id "
             "LEFT JOIN VRK.Linha ON Linha.Id = Horario.Linha_Id "
             "JOIN VRK.Seccionamento Origem ON Origem.Id = DescontoAutorizado.Seccionamento_Id_Origem "
             "JOIN VRK.Seccionamento Destino ON Destino.Id = DescontoAutorizado.Seccionamento_Id_Destino "
             "JOIN VRK.Seccionamento Embarque ON Embarque.Id = DescontoAutorizado.Seccionamento_Id_Embarque "
             "JOIN VRK.Seccionamento Desembarque ON Desembarque.Id = DescontoAutorizado.Seccionamento_Id_Desembarque "
             "JOIN VRK.Seccionamento Solicitante ON Solicitante.Id = DescontoAutorizado.Seccionamento_Id_Solicitante " +
             kChave + " ORDER BY DescontoAutorizado.Id");
    q.ParamByName("Empresa").SetAsString(platform::Trim(bilhete.Empresa));
    q.ParamByName("Modelo").SetAsString(platform::Trim(bilhete.Modelo));
    q.ParamByName("Serie").SetAsString(platform::Trim(bilhete.Serie));
    if (numeroInteiro)
        q.ParamByName("Bilhete").SetAsInteger(bilhete.Numero);
    else
        q.ParamByName("Bilhete").SetAsString(numero);
    q.Open();
    // No row is not an error. An authorised amount of zero gives the same answer, so callers
    // cannot tell the two apart.
    if (q.IsEmpty()) return 0;

    if (q.FieldByName("Confirmado").AsInteger() == 0) RaiseError("O desconto autorizado não foi confirmado.");
    const std::string agenciaAut = q.FieldByName("Agencia").AsString();
    if (agenciaAut != agencia) Recusar("a agência", agenciaAut);
    // A NULL departure time marks an authorisation without a trip: line, date and time are then
    // not compared, while the agency above and the stretch below still are.
    if (!q.FieldByName("HoraSaida").IsNull()) {
        const std::string linhaAut = q.FieldByName("Linha").AsString();
        if (linhaAut != linha) Recusar("a linha", linhaAut);
        const TDateTime dataAut = q.FieldByName("DataSaida").AsDateTime();
        // Both sides are compared as formatted text, so a time of day carried in dataSaida causes
        // no mismatch, nor does a date part in horaSaida below.
        if (platform::DateToStr(dataAut) != platform::DateToStr(dataSaida))
            Recusar("saída em", platform::DateToStr(dataAut));
        const TDateTime horaAut = q.FieldByName("HoraSaida").AsDateTime();
        if (platform::TimeToStr(horaAut) != platform::TimeToStr(horaSaida))
            Recusar("saída às", platform::FormatDateTime("hh:nn", horaAut));
    }
    const std::pair<const char*, const std::string*> trecho[] = {
        {"origem em", &origem}, {"destino em", &destino}, {"embarque em", &embarque}, {"desembarque em", &desembarque}};
    const char* colunas[] = {"Origem", "Destino", "Embarque", "Desembarque"};
    // trecho and colunas are matched by position, so reordering one means reordering the other: i
    // = 2 compares column Embarque with embarque and refuses with "embarque em".
    for (size_t i = 0; i < 4; ++i) {
        const std::string codigo = q.FieldByName(colunas[i]).AsString();
        if (codigo != *trecho[i].second) Recusar(trecho[i].first, codigo);
    }
    // A stored 10.125 comes back as 10.13; CarregarDescontoAutorizado does not round.
    return double(RoundDecimals(q.FieldByName("ValorDescontoAutorizado").AsFloat(), 2));
}

void TDescontoAutorizado::BuscarAutorizado(TDescontoBusca& DescBusca) {
    // Cleared before the look-up because Autorizacao may raise: an amount left from an earlier
    // search must not survive a refusal.
    DescBusca.Autorizado = platform::Currency();
    const double valor =
        Autorizacao(DescBusca.Bilhete, {}, true, DescBusca.Agencia_Codigo, DescBusca.Linha_Codigo, DescBusca.DataSaida,
                    DescBusca.HoraSaida, DescBusca.Origem_Codigo, DescBusca.Destino_Codigo,
                    DescBusca.Embarque_Codigo, DescBusca.Desembarque_Codigo);
    DescBusca.Autorizado = platform::Currency::FromDouble(valor);
}

// Takes the form number as text: b.Numero stays unset, since passing false makes Autorizacao bind
// Bilhete instead.
double TDescontoAutorizado::DescontoAutorizado(const std::string& Empresa, const std::string& Modelo,
                                               const std::string& Serie, const std::string& Bilhete,
                                               const std::string& Agencia_Codigo, const std::string& Linha_Codigo,
                                               const std::string& Origem, const std::string& Destino,
                                               const std::string& Embarque, const std::string& Desembarque,
                                               TDateTime DataSaida, TDateTime HoraSaida) {
    TKaDescontoBilhete b;
    b.Empresa = Empresa;
    b.Modelo = Modelo;
    b.Serie = Serie;
    return Autorizacao(b, Bilhete, false, Agencia_Codigo, Linha_Codigo, DataSaida, HoraSaida, Origem, Destino,
                       Embarque, Desembarque);
}

// Shares the key with Autorizacao but not its comparisons: an unconfirmed authorisation still
// gives its amount. The codes are bound as received, without the trimming done there.
double TDescontoAutorizado::CarregarDescontoAutorizado(const std::string& pEmpresa, const std::string& pModelo,
                                                       const std::string& pSerie, int32_t pNumero) {
    platform::Query q;
    q.SetConnection(Gravacao());
    q.SetSQL(std::string("SELECT DescontoAutorizado.ValorDescontoAutorizado ") + kFormulario + kChave +
             " ORDER BY DescontoAutorizado.Id");
    q.ParamByName("Empresa").SetAsString(pEmpresa);
    q.ParamByName("Modelo").SetAsString(pModelo);
    q.ParamByName("Serie").SetAsString(pSerie);
    q.ParamByName("Bilhete").SetAsInteger(pNumero);
    q.Open();
    return q.IsEmpty() ? 0 : q.Fields(0).AsFloat();
}
