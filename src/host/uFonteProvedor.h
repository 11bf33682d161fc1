// uFonteProvedor: the data access behind the modules' dataset providers. A module
// describes what a provider reads (its query, and the detail datasets nested in each row)
// and where its changes go (table per dataset, the key fields that locate a row, the
// fields written); CriarFonteProvedor gives the provider's source over the session's write
// connection. The module may watch each changed row before and after it is written
// (TRegistroProvedor): check it, write other tables, set values the server decides, which
// are written with the row and sent back to the client with the apply result.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Variant.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Provider.h"

struct TDetalheProvedor;

// One changed row while a delta is applied, as the module's hooks see it. Values are
// read and set by field name (letter case ignored); a name the dataset lacks raises.
class TRegistroProvedor {
public:
    TRegistroProvedor(const std::string& conjunto, const std::string& tabela, platform::RowState tipo,
                      const std::vector<platform::PacketField>& campos, std::vector<platform::Variant> novos,
                      std::vector<platform::Variant> antigos, std::vector<bool> alterados,
                      const TRegistroProvedor* mestre);

    // The nested field that holds this dataset in its master ("" for the master itself).
    const std::string& Conjunto() const { return conjunto_; }
    const std::string& Tabela() const { return tabela_; }
    // Inserted, Modified or Deleted; Unmodified for a master row that only carries changes
    // of its details (hooks never see those).
    platform::RowState Tipo() const { return tipo_; }
    // The master row of a detail row; null for the master.
    const TRegistroProvedor* Mestre() const { return mestre_; }

    bool TemCampo(std::string_view campo) const;
    // The value the row leaves: the new value where the change set one, else the old one.
    const platform::Variant& Valor(std::string_view campo) const;
    // The value before the change (null for an inserted row).
    const platform::Variant& ValorAntigo(std::string_view campo) const;
    // Whether the change writes this field.
    bool Alterado(std::string_view campo) const;
    // A value the server sets: written with the row where the field is written, and sent
    // back to the client.
    void DefinirValor(std::string_view campo, platform::Variant valor);
    bool DefinidoPeloServidor(size_t campo) const { return definidos_[campo]; }
    bool AlgumDefinidoPeloServidor() const;

    // Set by a hook that wrote the row itself: the provider then writes nothing for it.
    bool Aplicado = false;

    const std::vector<platform::PacketField>& Campos() const { return campos_; }
    const platform::Variant& ValorNo(size_t campo) const { return novos_[campo]; }
    const platform::Variant& AntigoNo(size_t campo) const { return antigos_[campo]; }
    bool AlteradoNo(size_t campo) const { return alterados_[campo]; }

private:
    size_t Indice(std::string_view campo) const;

    const std::string& conjunto_;
    const std::string& tabela_;
    platform::RowState tipo_;
    const std::vector<platform::PacketField>& campos_;
    std::vector<platform::Variant> novos_;
    std::vector<platform::Variant> antigos_;
    std::vector<bool> alterados_;
    std::vector<bool> definidos_;
    const TRegistroProvedor* mestre_;
};

// What a provider (or one of its nested datasets) reads and where its changes go.
struct TDefinicaoProvedor {
    // Builds the query (statement and parameters) for a get-records request; the request's
    // parameter values come as given by the client. A detail dataset's query is built by
    // its TDetalheProvedor instead.
    std::function<std::unique_ptr<platform::Query>(const platform::Variant& params)> Consulta;
    std::string Tabela;                       // table of the changes; "" = read only
    std::vector<std::string> CamposWhere;     // fields that locate a changed row (its key)
    std::vector<std::string> CamposGravaveis; // fields written by inserts and updates
    // Field -> column of the table, for the fields whose column has another name.
    std::vector<std::pair<std::string, std::string>> Colunas;
    bool VariosRegistros = false;             // may one change touch several rows?
    // Changes come from administrators only (TSMUsuario::ExigirAdministrador).
    bool GravacaoSoAdministrador = true;

    // A key the table's counter feeds: after an insert it takes the new row's id, which
    // goes back to the client and binds the row's inserted details.
    std::string CampoAutoIncremento;
    // A dataset the client reads but may not change: a changed row fails with this text.
    std::string MensagemSomenteLeitura;
    // Adjusts the packet's field list (types, sizes, flags) after the query built it; the
    // values must still read as the adjusted types.
    std::function<void(std::vector<platform::PacketField>&)> AjustarCampos;
    // Datasets nested in each row of this one, in the order of their fields.
    std::vector<TDetalheProvedor> Detalhes;

    // Around each changed row of every dataset of the provider (given on the top-level
    // definition only): before it is written (may raise, set values, or mark it applied)
    // and after (may set values that go back to the client).
    std::function<void(TRegistroProvedor&)> AntesDoRegistro;
    std::function<void(TRegistroProvedor&)> DepoisDoRegistro;
};

// A dataset nested in each row of its master, as a field of the master's packet.
struct TDetalheProvedor {
    std::string Campo;  // the nested field's name
    // The rows of one master row, given the values of the master's fields named in
    // Ligacao (in that order; nulls when the packet has no master row, for the field list).
    std::function<std::unique_ptr<platform::Query>(const std::vector<platform::Variant>& mestre)> Consulta;
    // Detail field <- master field: the link that Consulta reads by, that binds a written
    // detail row to its master, and by which a deleted master's rows are deleted.
    std::vector<std::pair<std::string, std::string>> Ligacao;
    TDefinicaoProvedor Definicao;
};

// The data access of a provider over the session's write connection: rows as the
// service object's query packet, details nested; deltas applied in one transaction, each
// change under its own savepoint. The answer packet holds the delta's fields plus
// ERROR_RECORDNO and ERROR_MESSAGE (nested fields too): a row for each change that failed,
// and for each applied row whose values the server set (its message null), with the
// master rows that lead to such detail rows.
std::unique_ptr<platform::rpc::ProviderSource> CriarFonteProvedor(TDefinicaoProvedor definicao);
