// uLinhaVenda: `TLinhaVenda`, one row of the sale packet the recording routes receive, as
// typed values, and the form key every route pads and looks a ticket up by.
//
// The row is the only reader of the packet's columns in the recording: each value is read
// from the packet the first time a step asks for it and kept for the rest of the row, so a
// column a route needs only on some paths (a paired sale's outbound form, a loyalty
// discount) is asked of the packet only on those paths, as the catalogue of each method's
// packet columns lists it, and a packet without it is refused only where it is needed.
// Each accessor reads its column one way, the way the steps that ask for it always have:
// the plain accessor needs the column (the packet's own error, "Field 'X' not found",
// refuses a row without it; NULL reads as 0, "" or false); ...SeHouver looks for it
// (nullopt when absent or NULL); ...Preenchida looks for it and reads it as needed when it
// holds a value; ...Nula says whether it is NULL and Tem... whether the packet has it.
// Texts are needed on the priced routes, the existing-ticket step and the client-packet
// ticket issue, and looked for on the fast route (TTextos).
//
// Lives while the packet's cursor stays on its row. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"

namespace platform {
class Connection;
class DataSet;
class Field;
}  // namespace platform

class TLinhaVenda {
public:
    // How the row's text columns are read: needed (the priced routes, the existing-ticket
    // step) or looked for, "" when absent (the fast route).
    enum class TTextos { Exigidos, Procurados };

    // The packet's current row. Implicit: a step that takes a row also takes the packet
    // positioned on it.
    TLinhaVenda(platform::DataSet& Pacote, TTextos Textos = TTextos::Exigidos)
        : pacote_(Pacote), textosExigidos_(Textos == TTextos::Exigidos) {}
    TLinhaVenda(const TLinhaVenda&) = delete;
    TLinhaVenda& operator=(const TLinhaVenda&) = delete;

    // Key and seat.
    const std::string& Sentido() const;
    const std::string& Poltrona() const;
    bool PoltronaNula() const;
    const std::string& Bilhete_Empresa() const;
    const std::string& Bilhete_Modelo() const;
    const std::string& Bilhete_Serie() const;
    const std::string& Bilhete_Numero() const;
    const std::string& Empresa_Codigo() const;
    int32_t Semaforo_Id() const;
    bool PodeSobreporReserva() const;

    // Trip.
    int32_t Viagem_Id() const;
    int32_t Conexao_Id() const;
    const std::string& Linha_Codigo() const;
    const std::string& Origem_Codigo() const;
    const std::string& Destino_Codigo() const;
    const std::string& Embarque_Codigo() const;
    const std::string& Desembarque_Codigo() const;
    const std::string& Categoria_Codigo() const;
    platform::TDateTime DataHoraSaida() const;
    platform::TDateTime DataHoraViagem() const;
    bool DataHoraViagemNula() const;
    double DataHoraViagemNumero() const;
    const std::optional<std::string>& Embarque_Alternativo() const;
    const std::string& MotivoViagem() const;

    // Ticket kind.
    const std::string& Tipo() const;
    const std::string& TipoBilhete() const;
    const std::string& ForcarTipoDeBilhete() const;
    bool MelhorIdade() const;
    const std::optional<bool>& VoucherConfigurado() const;
    bool VendaEmAberto() const;
    const std::optional<bool>& VendaEmAbertoSeHouver() const;
    const std::string& Contrato_EmpresaCodigo() const;
    platform::Currency Contrato_ValorAcrescimo() const;
    platform::Currency Contrato_ValorDesconto() const;
    int32_t Contrato_ItinerarioID() const;
    const std::string& Contrato_ItinerarioIDTexto() const;

    // Passenger.
    const std::string& Passageiro_Nome() const;
    const std::string& Passageiro_OrgaoExp() const;
    const std::string& Passageiro_RG() const;
    const std::string& Passageiro_Telefone() const;
    bool TemPassageiro_Celular() const;
    const std::string& Passageiro_Celular() const;
    const std::optional<platform::TDateTime>& Passageiro_DataNascimento() const;
    int32_t Pessoa_Id() const;
    const std::optional<int32_t>& Pessoa_IdSeHouver() const;
    int32_t Passageiro_Id() const;
    const std::optional<int32_t>& Passageiro_IdSeHouver() const;
    const std::string& IDAmigo() const;
    const std::optional<std::string>& IDAmigoSeHouver() const;

    // Prices.
    platform::Currency TarifaGravar() const;
    platform::Currency TarifaReal() const;
    platform::Currency TarifaPromocional() const;
    const std::string& TarifaTipo() const;
    platform::Currency TarifaTela() const;
    platform::Currency TarifaPraticada() const;
    platform::Currency Seguro() const;
    platform::Currency TaxaEmbarque() const;
    bool TemPedagio() const;
    platform::Currency Pedagio() const;
    platform::Currency Adicional() const;
    bool TemBalsa() const;
    platform::Currency Balsa() const;
    const std::optional<platform::Currency>& BalsaPreenchida() const;
    platform::Currency Total() const;
    platform::Currency DescontoValor() const;
    platform::Currency DescontoPercentagem() const;
    const std::string& DescontoMsgPassagem() const;
    platform::Currency DescontoBeneficio() const;
    platform::Currency DescontoLiquido() const;
    const std::optional<platform::Currency>& DescontoLiquidoSeHouver() const;
    int32_t Desconto_Id() const;
    const std::string& CupomDesconto() const;
    bool TemDescontoAVistaValor() const;
    platform::Currency DescontoAVistaValor() const;
    const std::optional<platform::Currency>& DescontoAVistaValorSeHouver() const;
    bool TemDescontoAVistaPercentual() const;
    platform::Currency DescontoAVistaPercentual() const;
    platform::Currency IntermediacaoValor() const;
    platform::Currency IntermediacaoPercentagem() const;
    platform::Currency TaxaServicoValor() const;
    platform::Currency TaxaServicoPercentagem() const;
    const std::optional<std::string>& MemoriaDeCalculo() const;
    int32_t Precificacao_Id() const;

    // Side records.
    int32_t ClasseTarifaria_Id() const;
    const std::optional<int32_t>& ClasseTarifaria_IdSeHouver() const;
    bool TemClasseTarifaria_Id() const;
    const std::string& ClasseTarifaria_Tipo() const;
    platform::Currency ClasseTarifaria_Percentual() const;
    platform::Currency ClasseTarifaria_ValorAcrescimo() const;
    const std::optional<int32_t>& CortesiaAutorizacao_Id() const;
    bool VendaCasada() const;
    const std::optional<bool>& VendaCasadaSeHouver() const;
    int32_t PassagemVendaCasada_Id() const;
    const std::string& VendaCasada_Empresa() const;
    const std::string& VendaCasada_Modelo() const;
    const std::string& VendaCasada_Serie() const;
    const std::string& VendaCasada_Bilhete() const;
    bool eOperacaoSimultanea() const;
    const std::optional<bool>& eOperacaoSimultaneaSeHouver() const;
    const std::string& OperacaoSimultanea_TipoBilhete() const;
    bool TemEmissaoTrechoATrecho() const;
    bool eEmissaoTrechoATrecho() const;
    const std::optional<bool>& eEmissaoTrechoATrechoSeHouver() const;
    int32_t PasseLivre_Id() const;
    const std::optional<bool>& PasseLivre_Acompanhante() const;
    platform::Currency SeguroViagem() const;
    const std::optional<platform::Currency>& SeguroViagemSeHouver() const;
    bool TemFidelidade_Id() const;
    int32_t Fidelidade_Id() const;
    const std::optional<int32_t>& Fidelidade_IdSeHouver() const;
    platform::Currency Fidelidade_ValorDesconto() const;
    platform::Currency Fidelidade_Percentual() const;
    const std::string& Fidelidade_Descricao() const;

    // Looked for by the checks and writers that take the row as it comes.
    const std::optional<platform::Currency>& TarifaGravarSeHouver() const;
    const std::optional<platform::Currency>& SeguroSeHouver() const;
    const std::optional<platform::Currency>& TaxaEmbarqueSeHouver() const;
    const std::optional<platform::Currency>& PedagioSeHouver() const;
    const std::optional<platform::Currency>& AdicionalSeHouver() const;
    const std::optional<platform::Currency>& BalsaSeHouver() const;
    const std::optional<platform::Currency>& TotalSeHouver() const;
    const std::optional<platform::Currency>& TarifaRealSeHouver() const;
    const std::optional<platform::Currency>& TarifaPromocionalSeHouver() const;
    const std::optional<platform::Currency>& DescontoRecursoSeHouver() const;
    const std::optional<platform::Currency>& DescontoEfetivoSeHouver() const;
    const std::optional<platform::Currency>& DescontoAutorizadoSeHouver() const;
    const std::optional<platform::Currency>& DescontoLimiteSeHouver() const;
    const std::optional<platform::Currency>& DescontoCupomDescontoValorSeHouver() const;
    const std::optional<platform::Currency>& Fidelidade_ValorDescontoSeHouver() const;
    const std::optional<platform::Currency>& IntermediacaoValorSeHouver() const;
    const std::optional<platform::Currency>& TaxaServicoValorSeHouver() const;
    const std::optional<std::string>& Bilhete_EmpresaSeHouver() const;
    const std::optional<std::string>& Bilhete_ModeloSeHouver() const;
    const std::optional<std::string>& Bilhete_SerieSeHouver() const;
    const std::optional<std::string>& Bilhete_NumeroSeHouver() const;
    const std::optional<std::string>& Passageiro_NomeSeHouver() const;
    const std::optional<std::string>& Passageiro_TelefoneSeHouver() const;
    const std::optional<std::string>& CupomDescontoSeHouver() const;

    // The client packet's ticket issue.
    const std::optional<int32_t>& Viagem_IdSeHouver() const;
    int32_t PoltronaNumero() const;
    bool MotivoViagem_IdNulo() const;
    int32_t MotivoViagem_Id() const;
    const std::string& Passageiro_CPF() const;
    const std::string& Linha_Descricao() const;
    platform::Currency DescontoRecurso() const;
    platform::Currency DescontoEfetivo() const;
    platform::Currency DescontoAutorizado() const;
    platform::Currency DescontoLimite() const;

private:
    template <class T, class Ler>
    const T& Lido(std::optional<T>& valor, Ler&& ler) const {
        if (!valor) valor.emplace(ler());
        return *valor;
    }
    std::string Texto(const char* Coluna) const;
    platform::Currency Valor(const char* Coluna) const;
    int32_t Inteiro(const char* Coluna) const;
    bool Logico(const char* Coluna) const;
    platform::TDateTime DataHora(const char* Coluna) const;
    bool Nulo(const char* Coluna) const;
    double Numero(const char* Coluna) const;
    bool Tem(const char* Coluna) const;
    template <class T>
    std::optional<T> Preenchido(const char* Coluna, T (platform::Field::*Como)() const) const;
    std::optional<platform::Currency> ValorPreenchido(const char* Coluna) const;
    std::optional<bool> LogicoPresente(const char* Coluna) const;

    platform::DataSet& pacote_;
    const bool textosExigidos_;
    mutable std::optional<std::string> sentido_;
    mutable std::optional<std::string> poltrona_;
    mutable std::optional<bool> poltronaNula_;
    mutable std::optional<std::string> bilhete_Empresa_;
    mutable std::optional<std::string> bilhete_Modelo_;
    mutable std::optional<std::string> bilhete_Serie_;
    mutable std::optional<std::string> bilhete_Numero_;
    mutable std::optional<std::string> empresa_Codigo_;
    mutable std::optional<int32_t> semaforo_Id_;
    mutable std::optional<bool> podeSobreporReserva_;
    mutable std::optional<int32_t> viagem_Id_;
    mutable std::optional<int32_t> conexao_Id_;
    mutable std::optional<std::string> linha_Codigo_;
    mutable std::optional<std::string> origem_Codigo_;
    mutable std::optional<std::string> destino_Codigo_;
    mutable std::optional<std::string> embarque_Codigo_;
    mutable std::optional<std::string> desembarque_Codigo_;
    mutable std::optional<std::string> categoria_Codigo_;
    mutable std::optional<platform::TDateTime> dataHoraSaida_;
    mutable std::optional<platform::TDateTime> dataHoraViagem_;
    mutable std::optional<bool> dataHoraViagemNula_;
    mutable std::optional<double> dataHoraViagemNumero_;
    mutable std::optional<std::optional<std::string>> embarque_Alternativo_;
    mutable std::optional<std::string> motivoViagem_;
    mutable std::optional<std::string> tipo_;
    mutable std::optional<std::string> tipoBilhete_;
    mutable std::optional<std::string> forcarTipoDeBilhete_;
    mutable std::optional<bool> melhorIdade_;
    mutable std::optional<std::optional<bool>> voucherConfigurado_;
    mutable std::optional<bool> vendaEmAberto_;
    mutable std::optional<std::optional<bool>> vendaEmAbertoSeHouver_;
    mutable std::optional<std::string> contrato_EmpresaCodigo_;
    mutable std::optional<platform::Currency> contrato_ValorAcrescimo_;
    mutable std::optional<platform::Currency> contrato_ValorDesconto_;
    mutable std::optional<int32_t> contrato_ItinerarioID_;
    mutable std::optional<std::string> contrato_ItinerarioIDTexto_;
    mutable std::optional<std::string> passageiro_Nome_;
    mutable std::optional<std::string> passageiro_OrgaoExp_;
    mutable std::optional<std::string> passageiro_RG_;
    mutable std::optional<std::string> passageiro_Telefone_;
    mutable std::optional<bool> temPassageiro_Celular_;
    mutable std::optional<std::string> passageiro_Celular_;
    mutable std::optional<std::optional<platform::TDateTime>> passageiro_DataNascimento_;
    mutable std::optional<int32_t> pessoa_Id_;
    mutable std::optional<std::optional<int32_t>> pessoa_IdSeHouver_;
    mutable std::optional<int32_t> passageiro_Id_;
    mutable std::optional<std::optional<int32_t>> passageiro_IdSeHouver_;
    mutable std::optional<std::string> iDAmigo_;
    mutable std::optional<std::optional<std::string>> iDAmigoSeHouver_;
    mutable std::optional<platform::Currency> tarifaGravar_;
    mutable std::optional<platform::Currency> tarifaReal_;
    mutable std::optional<platform::Currency> tarifaPromocional_;
    mutable std::optional<std::string> tarifaTipo_;
    mutable std::optional<platform::Currency> tarifaTela_;
    mutable std::optional<platform::Currency> tarifaPraticada_;
    mutable std::optional<platform::Currency> seguro_;
    mutable std::optional<platform::Currency> taxaEmbarque_;
    mutable std::optional<bool> temPedagio_;
    mutable std::optional<platform::Currency> pedagio_;
    mutable std::optional<platform::Currency> adicional_;
    mutable std::optional<bool> temBalsa_;
    mutable std::optional<platform::Currency> balsa_;
    mutable std::optional<std::optional<platform::Currency>> balsaPreenchida_;
    mutable std::optional<platform::Currency> total_;
    mutable std::optional<platform::Currency> descontoValor_;
    mutable std::optional<platform::Currency> descontoPercentagem_;
    mutable std::optional<std::string> descontoMsgPassagem_;
    mutable std::optional<platform::Currency> descontoBeneficio_;
    mutable std::optional<platform::Currency> descontoLiquido_;
    mutable std::optional<std::optional<platform::Currency>> descontoLiquidoSeHouver_;
    mutable std::optional<int32_t> desconto_Id_;
    mutable std::optional<std::string> cupomDesconto_;
    mutable std::optional<bool> temDescontoAVistaValor_;
    mutable std::optional<platform::Currency> descontoAVistaValor_;
    mutable std::optional<std::optional<platform::Currency>> descontoAVistaValorSeHouver_;
    mutable std::optional<bool> temDescontoAVistaPercentual_;
    mutable std::optional<platform::Currency> descontoAVistaPercentual_;
    mutable std::optional<platform::Currency> intermediacaoValor_;
    mutable std::optional<platform::Currency> intermediacaoPercentagem_;
    mutable std::optional<platform::Currency> taxaServicoValor_;
    mutable std::optional<platform::Currency> taxaServicoPercentagem_;
    mutable std::optional<std::optional<std::string>> memoriaDeCalculo_;
    mutable std::optional<int32_t> precificacao_Id_;
    mutable std::optional<int32_t> classeTarifaria_Id_;
    mutable std::optional<std::optional<int32_t>> classeTarifaria_IdSeHouver_;
    mutable std::optional<bool> temClasseTarifaria_Id_;
    mutable std::optional<std::string> classeTarifaria_Tipo_;
    mutable std::optional<platform::Currency> classeTarifaria_Percentual_;
    mutable std::optional<platform::Currency> classeTarifaria_ValorAcrescimo_;
    mutable std::optional<std::optional<int32_t>> cortesiaAutorizacao_Id_;
    mutable std::optional<bool> vendaCasada_;
    mutable std::optional<std::optional<bool>> vendaCasadaSeHouver_;
    mutable std::optional<int32_t> passagemVendaCasada_Id_;
    mutable std::optional<std::string> vendaCasada_Empresa_;
    mutable std::optional<std::string> vendaCasada_Modelo_;
    mutable std::optional<std::string> vendaCasada_Serie_;
    mutable std::optional<std::string> vendaCasada_Bilhete_;
    mutable std::optional<bool> eOperacaoSimultanea_;
    mutable std::optional<std::optional<bool>> eOperacaoSimultaneaSeHouver_;
    mutable std::optional<std::string> operacaoSimultanea_TipoBilhete_;
    mutable std::optional<bool> temEmissaoTrechoATrecho_;
    mutable std::optional<bool> eEmissaoTrechoATrecho_;
    mutable std::optional<std::optional<bool>> eEmissaoTrechoATrechoSeHouver_;
    mutable std::optional<int32_t> passeLivre_Id_;
    mutable std::optional<std::optional<bool>> passeLivre_Acompanhante_;
    mutable std::optional<platform::Currency> seguroViagem_;
    mutable std::optional<std::optional<platform::Currency>> seguroViagemSeHouver_;
    mutable std::optional<bool> temFidelidade_Id_;
    mutable std::optional<int32_t> fidelidade_Id_;
    mutable std::optional<std::optional<int32_t>> fidelidade_IdSeHouver_;
    mutable std::optional<platform::Currency> fidelidade_ValorDesconto_;
    mutable std::optional<platform::Currency> fidelidade_Percentual_;
    mutable std::optional<std::string> fidelidade_Descricao_;
    mutable std::optional<std::optional<platform::Currency>> tarifaGravarSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> seguroSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> taxaEmbarqueSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> pedagioSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> adicionalSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> balsaSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> totalSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> tarifaRealSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> tarifaPromocionalSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> descontoRecursoSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> descontoEfetivoSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> descontoAutorizadoSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> descontoLimiteSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> descontoCupomDescontoValorSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> fidelidade_ValorDescontoSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> intermediacaoValorSeHouver_;
    mutable std::optional<std::optional<platform::Currency>> taxaServicoValorSeHouver_;
    mutable std::optional<std::optional<std::string>> bilhete_EmpresaSeHouver_;
    mutable std::optional<std::optional<std::string>> bilhete_ModeloSeHouver_;
    mutable std::optional<std::optional<std::string>> bilhete_SerieSeHouver_;
    mutable std::optional<std::optional<std::string>> bilhete_NumeroSeHouver_;
    mutable std::optional<std::optional<std::string>> passageiro_NomeSeHouver_;
    mutable std::optional<std::optional<std::string>> passageiro_TelefoneSeHouver_;
    mutable std::optional<std::optional<std::string>> cupomDescontoSeHouver_;
    mutable std::optional<std::optional<int32_t>> viagem_IdSeHouver_;
    mutable std::optional<int32_t> poltronaNumero_;
    mutable std::optional<bool> motivoViagem_IdNulo_;
    mutable std::optional<int32_t> motivoViagem_Id_;
    mutable std::optional<std::string> passageiro_CPF_;
    mutable std::optional<std::string> linha_Descricao_;
    mutable std::optional<platform::Currency> descontoRecurso_;
    mutable std::optional<platform::Currency> descontoEfetivo_;
    mutable std::optional<platform::Currency> descontoAutorizado_;
    mutable std::optional<platform::Currency> descontoLimite_;
};

// The form key of a ticket row (DaROD.MSGPA50): model right-aligned in 10 blanks, series in
// 5 (a longer text keeps its first characters), number zero-filled to 10 (a longer number
// is kept whole, so that the database refuses it instead of a cut number naming another
// form); each trimmed first.
namespace chaveformulario {
std::string Modelo(const std::string& Modelo);
std::string Serie(const std::string& Serie);
std::string Numero(const std::string& Numero);

// Which ticket of a form key: the first written or the newest.
enum class TQual { Primeira, MaisRecente };
// The id of the ticket whose `Coluna` ("Codigo" or "Empresa") is `Empresa` and whose form
// key is `Modelo`, `Serie` and `Bilhete` as the ticket row holds them (a packet's padded by
// the helpers above; an open-date record's number as the record wrote it); 0 when none.
int32_t IdPassagem(platform::Connection* Conexao, const char* Coluna, const std::string& Empresa,
                   const std::string& Modelo, const std::string& Serie, const std::string& Bilhete, TQual Qual);
}  // namespace chaveformulario
