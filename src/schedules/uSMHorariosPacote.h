// uSMHorariosPacote: the client-dataset packets the schedule lists and connection
// itineraries build row by row: columns declared once in their order (a text column with
// its size in characters, longer texts cut to it, as the client dataset does), values set
// by column name on the row being built, and the packet handed back as the result.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/FieldType.h"
#include "platform/core/Text.h"
#include "platform/core/Variant.h"
#include "platform/packet/DataPacket.h"

namespace horariospacote {

struct TColuna {
    const char* Nome;
    platform::FieldType Tipo;
    int Tamanho = 0;  // characters of a text column
};

// The first `n` characters of a UTF-8 text.
inline std::string Cortar(std::string_view s, int n) {
    size_t i = 0;
    for (int c = 0; i < s.size() && c < n; ++c) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        i += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    return std::string(s.substr(0, i < s.size() ? i : s.size()));
}

class TPacote {
public:
    explicit TPacote(std::initializer_list<TColuna> colunas)
        : TPacote(std::vector<TColuna>(colunas.begin(), colunas.end())) {}
    explicit TPacote(const std::vector<TColuna>& colunas) : p_(std::make_shared<platform::DataPacket>()) {
        auto indice = std::make_shared<Indices>();
        for (const TColuna& c : colunas) {
            platform::PacketField f;
            f.Name = c.Nome;
            f.Type = c.Tipo;
            if (c.Tipo == platform::FieldType::AutoInc) {
                f.Type = platform::FieldType::Integer;
                f.AutoInc = true;
            }
            if (c.Tipo == platform::FieldType::String) f.Size = c.Tamanho;
            indice->emplace(c.Nome, p_->FieldCount());
            p_->AddField(std::move(f));
        }
        indice_ = std::move(indice);
    }

    // A new row, every column null, becomes the row being built.
    void Anexar() {
        p_->AppendRow();
        linha_ = p_->RowCount() - 1;
    }
    size_t Linhas() const { return p_->RowCount(); }
    // The values of the row being built, taken out: the row stays, its cells left empty.
    std::vector<platform::Variant> TomarLinha() {
        auto r = p_->Row(linha_);
        return std::vector<platform::Variant>(std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
    }
    // A row taken from a packet of the same columns (TomarLinha), appended as it was built.
    void AnexarLinha(std::vector<platform::Variant> valores) {
        p_->AppendRow(std::move(valores));
        linha_ = p_->RowCount() - 1;
    }
    // No rows, the room they took kept: a scratch packet built again row after row.
    void Esvaziar() {
        p_->ClearRows();
        linha_ = 0;
    }

    void Set(std::string_view coluna, const platform::Variant& v) {
        const size_t i = Indice(coluna);
        const platform::PacketField& f = p_->Field(i);
        if (f.Type == platform::FieldType::String && f.Size > 0 && v.Type() == platform::VarType::String)
            p_->Value(linha_, i) = platform::Variant(Cortar(v.AsString(), f.Size));
        else
            p_->Value(linha_, i) = v;
    }
    // For a column that some of the packets sharing a row filler lack.
    void SetSeHouver(std::string_view coluna, const platform::Variant& v) {
        if (indice_->find(coluna) != indice_->end()) Set(coluna, v);
    }
    const platform::Variant& Get(std::string_view coluna) const { return p_->Value(linha_, Indice(coluna)); }
    const platform::Variant& Get(size_t linha, std::string_view coluna) const {
        return p_->Value(linha, Indice(coluna));
    }
    std::string Texto(std::string_view coluna) const {
        const platform::Variant& v = Get(coluna);
        return v.IsEmpty() ? std::string() : v.AsString();
    }
    bool Nulo(std::string_view coluna) const { return Get(coluna).IsEmpty(); }

    // Drops the rows the test picks, the others keeping their order.
    template <class F>
    void Remover(F&& remover) {
        auto novo = std::make_shared<platform::DataPacket>(p_->Fields());
        for (size_t i = 0; i < p_->RowCount(); ++i)
            if (!remover(i)) {
                auto r = p_->Row(i);
                novo->AppendRow(std::vector<platform::Variant>(r.begin(), r.end()));
            }
        p_ = std::move(novo);
        linha_ = 0;
    }

    // A packet of the same columns and no rows, of its own: built column by column, a
    // packet checks every new name against those before it.
    TPacote Vazio() const {
        TPacote c(*this);
        c.p_ = std::make_shared<platform::DataPacket>(*p_);
        c.p_->ClearRows();
        c.linha_ = 0;
        return c;
    }

    platform::DataPacket& Pacote() { return *p_; }
    platform::Variant Resultado() const { return platform::Variant(std::shared_ptr<const platform::DataPacket>(p_)); }

private:
    size_t Indice(std::string_view coluna) const {
        auto it = indice_->find(coluna);
        if (it == indice_->end()) return p_->FieldIndexOf(coluna);
        return it->second;
    }
    using Indices = std::unordered_map<std::string, size_t, platform::TextHash, std::equal_to<>>;
    std::shared_ptr<platform::DataPacket> p_;
    // Looked up by the caller's text as it is: a cell set allocates no name. Made once with
    // the columns and shared by the packet's copies (a list's probes each take one).
    std::shared_ptr<const Indices> indice_;
    size_t linha_ = 0;
};

// Scratch packets for the probes of a list's rows (platform::ReadInRounds): the probes of
// several rows wait at once, each building its one row on a packet of its own; a probe
// that ends gives its packet back for the next one, emptied.
class TRascunhos {
public:
    explicit TRascunhos(TPacote (*novo)()) : novo_(novo) {}

    class Emprestado {
    public:
        explicit Emprestado(TRascunhos& r) : r_(r) {
            if (r_.livres_.empty()) {
                if (!r_.modelo_) r_.modelo_ = std::make_unique<TPacote>(r_.novo_());
                p_ = std::make_unique<TPacote>(r_.modelo_->Vazio());
            } else {
                p_ = std::move(r_.livres_.back());
                r_.livres_.pop_back();
            }
        }
        ~Emprestado() {
            p_->Esvaziar();
            r_.livres_.push_back(std::move(p_));
        }
        Emprestado(const Emprestado&) = delete;
        Emprestado& operator=(const Emprestado&) = delete;
        TPacote& Pacote() { return *p_; }

    private:
        TRascunhos& r_;
        std::unique_ptr<TPacote> p_;
    };

private:
    TPacote (*novo_)();
    std::unique_ptr<TPacote> modelo_;  // the columns, built once: the others are its copies
    std::vector<std::unique_ptr<TPacote>> livres_;
};

// The forms of the schedule list packet (uPacoteListaHorarios.cpp): the list, its third
// version, the connection itinerary's legs in its second and first versions, and the legs
// without fares.
enum class TFormaLista { Lista = 0, ListaV3 = 1, ConexaoV2 = 2, Conexao = 3, ConexaoSemTarifa = 4 };
TPacote PacoteListaHorarios(TFormaLista forma);

}  // namespace horariospacote
