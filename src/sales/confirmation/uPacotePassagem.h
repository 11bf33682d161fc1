// uPacotePassagem: the two packets every seat confirmation works on. TPacotePassagem
// writes the priced ticket rows into the packet the client sent (its fields are the
// client's: the server never adds one); TMarcacaoNova reads the client's marked-seat
// packet, seat by seat, and gives it back whole. TRespostaPoltrona is one priced row as the
// confirmation fills it, written to the packet in one go.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/KaDBClient.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

// One priced ticket row: a member per column the confirmation writes. An empty optional
// leaves its column as the client sent it (NULL); every other member is always written.
// A column the client's packet lacks fails the row with the dataset's "Field 'X' not
// found", except the few the comments call "when the packet has it".
struct TRespostaPoltrona {
    // The seat and its trip.
    int32_t Viagem_Id = 0;
    std::string Empresa_Codigo, Linha_Codigo, Linha_Descricao, Prefixo, Sentido, Categoria_Codigo;
    std::string Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo;
    std::optional<bool> eOperacaoSimultanea;
    std::string Origem_Nome, Destino_Nome, Embarque_Nome, Desembarque_Nome;
    platform::TDateTime DataHoraSaida, DataHoraViagem;
    int32_t Poltrona = 0;
    std::optional<std::string> MotivoViagem;
    // The form.
    std::string Bilhete_Empresa, Bilhete_Modelo, Bilhete_Serie;
    int32_t Bilhete_Numero = 0;
    // The passenger.
    std::optional<std::string> Passageiro_Nome, Passageiro_CPF, Passageiro_RG, Passageiro_Telefone;
    std::optional<std::string> Passageiro_Celular, Passageiro_Email, Passageiro_OrgaoExp;
    std::optional<int32_t> Pessoa_Id;
    std::string Marcacao_Sentido;
    // The pricing pipeline's rule (when the packet has the columns) and the fare class.
    std::optional<int32_t> SeguroViagem;
    std::optional<int32_t> Precificacao_Id;
    std::optional<std::string> MemoriaDeCalculo;
    std::optional<platform::Currency> TarifaPraticada, TarifaPrecificada;
    std::optional<int32_t> ClasseTarifaria_Id;
    std::optional<std::string> ClasseTarifaria_Descricao, ClasseTarifaria_Tipo;
    std::optional<platform::Currency> ClasseTarifaria_Percentual, ClasseTarifaria_ValorAcrescimo;
    // The fare and its discounts.
    platform::Currency DescontoAutorizado;
    std::optional<std::string> Tipo;
    std::optional<int32_t> Desconto_Id;
    std::optional<platform::Currency> TarifaReal, TarifaPromocional;
    std::optional<std::string> TarifaTipo;
    // The fare search's resource type goes only into a packet that has the column; the
    // promotion's and the elderly rule's are required.
    std::optional<std::string> RecursoTipo;
    bool RecursoTipoExigido = false;
    std::optional<platform::Currency> DescontoValor, DescontoPercentagem;
    std::optional<std::string> DescontoMsgPassagem;
    std::optional<platform::Currency> DescontoLiquido, DescontoBeneficio, ValorTotalPago;
    // Fees (tolls and ferry when the packet has them), contract and taxes.
    platform::Currency Seguro, SeguroTemp, Adicional, AdicionalTemp, TaxaEmbarque, TaxaEmbarqueTemp;
    platform::Currency Pedagio, PedagioTemp, Balsa, BalsaTemp;
    std::optional<int32_t> Contrato_ItinerarioID;
    std::optional<platform::Currency> Contrato_ValorAcrescimo, Contrato_ValorDesconto;
    std::optional<double> ICMS, Outros;
    // What the screen shows and what is paid.
    std::optional<platform::Currency> TarifaGravar;
    platform::Currency TarifaTela, DescontoRecurso, DescontoEfetivo, DescontoLimite;
    // NULL when a recorded ticket has no sale date.
    std::optional<platform::TDateTime> DataVenda;
    bool Registrada = false;
    int32_t Semaforo_Id = 0;
    platform::Currency TarifaPadrao;
};

// The priced ticket rows of one call. The packet that came in is loaded and emptied; each
// seat is one row appended with NovaLinha, filled, and posted with Confirmar. Every value
// is forced (read-only fields are written too). Gravar needs the column: a packet without
// it fails the call with the dataset's "Field 'X' not found". GravarSePresente writes only
// when the packet has a field of that display name.
class TPacotePassagem {
public:
    // SemObrigatorios: the marked-seat family posts rows before the client has the sale
    // date and the passenger's name, so those two fields stop being required.
    TPacotePassagem(const platform::Variant& FcdsPassagem, bool SemObrigatorios);

    void NovaLinha();
    void Confirmar();
    void Cancelar();
    bool Presente(std::string_view Campo) const;
    void Gravar(std::string_view Campo, const platform::Variant& Valor);
    void GravarSePresente(std::string_view Campo, const platform::Variant& Valor);
    // Appends the row, writes every column it holds and posts it.
    void GravarLinha(const TRespostaPoltrona& Linha);
    // The value a column of the row being written holds now.
    platform::Variant Valor(std::string_view Campo) const;

    // The rows appended, in the order they were confirmed.
    platform::Variant Pacote();
    TKaClientDataSet& DataSet() { return cds_; }

private:
    TKaClientDataSet cds_;
};

// One marked seat: the columns of the seat map's marking packet that a confirmation reads.
struct TPoltronaMarcada {
    std::string TipoMarcacao;
    std::string Marcacao_Sentido;
    int32_t Poltrona = 0;
    int32_t Viagem_Id = 0;
    std::string Empresa_Codigo;
    std::string Linha_Codigo;
    std::string Linha_Descricao;
    std::string Linha_Prefixo;
    std::string Sentido;
    std::string Categoria_Codigo;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    platform::TDateTime DataHoraSaida;
    platform::TDateTime DataHoraViagem;
    std::string Modelo;
    std::string Codigo;
    std::string Serie;
    int32_t Bilhete = 0;
    int32_t Semaforo_Id = 0;
};

// The marked seats of a sale: the connection packet when the schedule is a connection's,
// else the direct one. Only rows marked "Nova" are confirmed, ordered by direction of the
// marking and seat. Pacote gives back every row as it came.
class TMarcacaoNova {
public:
    TMarcacaoNova(const platform::Variant& FcdsMarcacaoNova, const platform::Variant& FcdsMarcacaoConexao,
                  bool Conexao);

    int Quantidade() const;  // seats to confirm
    // The next seat to confirm; false after the last.
    bool Proxima(TPoltronaMarcada& Poltrona);
    // The packet read, whole and unchanged (returned as FcdsMarcacaoNova).
    const platform::Variant& Pacote() const { return pacote_; }

private:
    platform::Variant pacote_;
    platform::MemTable tabela_;
    bool primeira_ = true;
};
