// uPacotePassagem: the two packets every seat confirmation works on. TPacotePassagem
// writes the priced ticket rows into the packet the client sent (its fields are the
// client's: the server never adds one); TMarcacaoNova reads the client's marked-seat
// packet, seat by seat, and gives it back whole.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/KaDBClient.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"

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
