// uFonteProvedor: the data access behind the modules' dataset providers (see
// uFonteProvedor.h). Rows go out as the service object's query packet, each detail
// dataset as a nested field filled by its own query per master row. A delta comes back as
// INSERT, UPDATE and DELETE statements on each dataset's table, with quoted names and
// every value bound; an update or delete finds its row by the dataset's key fields (their
// original values) alone, and one that finds no row, or several where the provider does
// not allow it, fails as the client dataset's resolver would. A master row is written
// before its details (so an inserted master's id binds them), and a deleted master takes
// its detail rows with it before it goes. All changes run in one transaction, each under
// its own savepoint, so a failed change leaves nothing behind (and its details are not
// tried); more failures than the client's maximum undo every change. Unless the provider
// says otherwise, only an administrator's session sends changes (users, profiles,
// permissions and parameters are what the host's providers keep).
#include "host/uFonteProvedor.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/uSMContainer.h"
#include "host/uSMUsuario.h"  // TSMUsuario::ExigirAdministrador
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"

using platform::DataPacket;
using platform::PacketField;
using platform::RowState;
using platform::Variant;

// ---- TRegistroProvedor ----

TRegistroProvedor::TRegistroProvedor(const std::string& conjunto, const std::string& tabela, RowState tipo,
                                     const std::vector<PacketField>& campos, std::vector<Variant> novos,
                                     std::vector<Variant> antigos, std::vector<bool> alterados,
                                     const TRegistroProvedor* mestre)
    : conjunto_(conjunto),
      tabela_(tabela),
      tipo_(tipo),
      campos_(campos),
      novos_(std::move(novos)),
      antigos_(std::move(antigos)),
      alterados_(std::move(alterados)),
      definidos_(campos.size(), false),
      mestre_(mestre) {}

size_t TRegistroProvedor::Indice(std::string_view campo) const {
    for (size_t i = 0; i < campos_.size(); ++i)
        if (platform::SameText(campos_[i].Name, campo)) return i;
    throw platform::Exception("Campo '" + std::string(campo) + "' não encontrado no pacote de dados");
}

bool TRegistroProvedor::TemCampo(std::string_view campo) const {
    for (const auto& c : campos_)
        if (platform::SameText(c.Name, campo)) return true;
    return false;
}

const Variant& TRegistroProvedor::Valor(std::string_view campo) const { return novos_[Indice(campo)]; }
const Variant& TRegistroProvedor::ValorAntigo(std::string_view campo) const { return antigos_[Indice(campo)]; }
bool TRegistroProvedor::Alterado(std::string_view campo) const { return alterados_[Indice(campo)]; }

void TRegistroProvedor::DefinirValor(std::string_view campo, Variant valor) {
    const size_t i = Indice(campo);
    novos_[i] = std::move(valor);
    alterados_[i] = true;
    definidos_[i] = true;
}

bool TRegistroProvedor::AlgumDefinidoPeloServidor() const {
    for (bool d : definidos_)
        if (d) return true;
    return false;
}

namespace {

constexpr const char* kMsgRegistroNaoEncontrado = "Record not found or changed by another user";
constexpr const char* kMsgVariosRegistros = "Update affected more than one record.";

// A quoted name; a schema-qualified table ("VRK.Pessoa") quotes each part.
std::string Nome(const std::string& nome) {
    std::string out = "`";
    for (char c : nome) {
        if (c == '.') out += "`.`";
        else if (c == '`') out += "``";
        else out.push_back(c);
    }
    return out + "`";
}

bool Contem(const std::vector<std::string>& lista, const std::string& campo) {
    for (const auto& c : lista)
        if (platform::SameText(c, campo)) return true;
    return false;
}

// The column a field is written to.
std::string Coluna(const TDefinicaoProvedor& d, const std::string& campo) {
    for (const auto& [c, coluna] : d.Colunas)
        if (platform::SameText(c, campo)) return Nome(coluna);
    return Nome(campo);
}

Variant ComoVariant(std::shared_ptr<const DataPacket> p) { return Variant(std::move(p)); }

// ---- reading ----

// The packet of one dataset's query, with its details nested; count < 0 for every row.
std::shared_ptr<const DataPacket> Ler(const TDefinicaoProvedor& d, platform::Query& q, int32_t count) {
    Variant pacote = VelumarServidor->ResultOleVariantQuery(q);
    std::shared_ptr<const DataPacket> p = pacote.AsPacket();
    const size_t linhas = count >= 0 && size_t(count) < p->RowCount() ? size_t(count) : p->RowCount();
    if (linhas == p->RowCount() && d.Detalhes.empty() && !d.AjustarCampos) return p;

    std::vector<PacketField> campos = p->Fields();
    if (d.AjustarCampos) d.AjustarCampos(campos);
    // The nested packets of each detail, row by row; the field list comes from the first
    // row's, or from the detail read with null links when there is no row.
    std::vector<std::vector<std::shared_ptr<const DataPacket>>> aninhados;
    for (const TDetalheProvedor& det : d.Detalhes) {
        std::vector<std::shared_ptr<const DataPacket>> porLinha;
        for (size_t l = 0; l < linhas; ++l) {
            std::vector<Variant> mestre;
            for (const auto& [campoDetalhe, campoMestre] : det.Ligacao) mestre.push_back(p->Value(l, campoMestre));
            auto qd = det.Consulta(mestre);
            porLinha.push_back(Ler(det.Definicao, *qd, -1));
        }
        PacketField f;
        f.Name = det.Campo;
        f.Type = platform::FieldType::DataSet;
        if (!porLinha.empty()) {
            f.Fields = porLinha.front()->Fields();
        } else {
            auto qd = det.Consulta(std::vector<Variant>(det.Ligacao.size(), Variant::Null()));
            f.Fields = Ler(det.Definicao, *qd, 0)->Fields();
        }
        campos.push_back(std::move(f));
        aninhados.push_back(std::move(porLinha));
    }
    auto saida = std::make_shared<DataPacket>(std::move(campos));
    saida->ReserveRows(linhas);
    for (size_t l = 0; l < linhas; ++l) {
        auto linha = p->Row(l);
        std::vector<Variant> valores(linha.begin(), linha.end());
        for (auto& porLinha : aninhados) valores.push_back(ComoVariant(porLinha[l]));
        saida->AppendRow(std::move(valores));
    }
    return saida;
}

// ---- applying ----

// The answer's fields: the delta's, nested ones too, plus the error columns.
std::vector<PacketField> CamposResposta(const std::vector<PacketField>& campos) {
    std::vector<PacketField> out = campos;
    for (auto& f : out)
        if (f.Type == platform::FieldType::DataSet) f.Fields = CamposResposta(f.Fields);
    PacketField recno;
    recno.Name = "ERROR_RECORDNO";
    recno.Type = platform::FieldType::Integer;
    PacketField msg;
    msg.Name = "ERROR_MESSAGE";
    msg.Size = 255;
    out.push_back(recno);
    out.push_back(msg);
    return out;
}

// What is left of an answer when every change was undone: the failed rows and the
// master rows that lead to them.
std::shared_ptr<const DataPacket> SoErros(const DataPacket& p) {
    auto out = std::make_shared<DataPacket>(p.Fields());
    const size_t iMsg = p.FieldCount() - 1;
    for (size_t r = 0; r < p.RowCount(); ++r) {
        if (p.State(r) == RowState::Original) continue;
        std::vector<Variant> valores(p.Row(r).begin(), p.Row(r).end());
        bool manter = !valores[iMsg].IsEmpty();
        for (size_t f = 0; f < p.FieldCount(); ++f) {
            if (p.Field(f).Type != platform::FieldType::DataSet) continue;
            auto n = p.Nested(r, f);
            auto podado = n ? SoErros(*n) : nullptr;
            valores[f] = podado ? ComoVariant(podado) : Variant::Null();
            manter = manter || podado;
        }
        if (!manter) continue;
        if (p.State(r) == RowState::Modified && r > 0) {
            auto o = p.Row(r - 1);
            out->AppendRow(std::vector<Variant>(o.begin(), o.end()), RowState::Original);
        }
        out->AppendRow(std::move(valores), p.State(r));
    }
    return out->RowCount() > 0 ? out : nullptr;
}

class TAplicacao {
public:
    TAplicacao(const TDefinicaoProvedor& raiz, platform::Connection* conn, int32_t maxErros)
        : raiz_(raiz), conn_(conn), maxErros_(maxErros) {}

    // Applies one dataset's rows; answers the rows the client must hear about, or null.
    std::shared_ptr<const DataPacket> Conjunto(const TDefinicaoProvedor& d, const std::string& nome,
                                               const DataPacket& p, const TRegistroProvedor* mestre,
                                               const TDetalheProvedor* ligacao) {
        auto resposta = std::make_shared<DataPacket>(CamposResposta(p.Fields()));
        const size_t nf = p.FieldCount();
        for (size_t r = 0; r < p.RowCount() && !Parou(); ++r) {
            const RowState estado = p.State(r);
            if (estado == RowState::Original) continue;
            const platform::DeltaChange m{estado, r, p.OriginalRowOf(r)};
            std::vector<Variant> novos(nf), antigos(nf);
            std::vector<bool> alterados(nf, false);
            for (size_t f = 0; f < nf; ++f) {
                if (estado == RowState::Unmodified) {
                    novos[f] = antigos[f] = p.Value(r, f);
                } else {
                    novos[f] = p.NewValue(m, f);
                    antigos[f] = p.OldValue(m, f);
                    alterados[f] = p.Changed(m, f);
                }
            }
            TRegistroProvedor reg(nome, d.Tabela, estado, p.Fields(), std::move(novos), std::move(antigos),
                                  std::move(alterados), mestre);

            std::optional<std::string> erro;
            int64_t numero = 0;
            if (estado != RowState::Unmodified) {
                numero = ++numero_;
                platform::Transaction esta(*conn_);  // savepoint of this change
                try {
                    Escrever(d, reg, ligacao);
                    esta.Commit();
                } catch (const std::exception& e) {
                    esta.Rollback();
                    erro = platform::CharSubstr(platform::MessageOf(e), 0, 255);
                    ++erros_;
                }
            }

            // Details of a row that was written (a deleted master's went with it).
            std::vector<Variant> respostasDetalhe(nf);
            bool algumDetalhe = false;
            if (!erro && estado != RowState::Deleted) {
                for (const TDetalheProvedor& det : d.Detalhes) {
                    const int fi = p.FieldIndex(det.Campo);
                    if (fi < 0) continue;
                    const Variant& v = estado == RowState::Unmodified ? p.Value(r, size_t(fi))
                                                                       : p.NewValue(m, size_t(fi));
                    if (v.Type() != platform::VarType::Packet || !v.AsPacket()) continue;
                    auto rd = Conjunto(det.Definicao, det.Campo, *v.AsPacket(), &reg, &det);
                    if (rd) {
                        respostasDetalhe[size_t(fi)] = ComoVariant(rd);
                        algumDetalhe = true;
                    }
                    if (Parou()) break;
                }
            }

            if (!erro && !algumDetalhe && !reg.AlgumDefinidoPeloServidor()) continue;
            // The answer row: what the row holds now; a modification after its original.
            std::vector<Variant> linha;
            for (size_t f = 0; f < nf; ++f) {
                if (p.Field(f).Type == platform::FieldType::DataSet)
                    linha.push_back(respostasDetalhe[f].IsUnassigned() ? Variant::Null() : respostasDetalhe[f]);
                else
                    linha.push_back(reg.ValorNo(f));
            }
            linha.push_back(numero ? Variant(numero) : Variant::Null());
            linha.push_back(erro ? Variant(*erro) : Variant::Null());
            if (estado == RowState::Modified) {
                std::vector<Variant> original;
                for (size_t f = 0; f < nf; ++f)
                    original.push_back(p.Field(f).Type == platform::FieldType::DataSet ? Variant::Null()
                                                                                         : reg.AntigoNo(f));
                original.emplace_back(Variant::Null());
                original.emplace_back(Variant::Null());
                resposta->AppendRow(std::move(original), RowState::Original);
            }
            resposta->AppendRow(std::move(linha), estado);
        }
        return resposta->RowCount() > 0 ? resposta : nullptr;
    }

    int32_t Erros() const { return erros_; }
    bool Parou() const { return maxErros_ >= 0 && erros_ > maxErros_; }

private:
    void Escrever(const TDefinicaoProvedor& d, TRegistroProvedor& reg, const TDetalheProvedor* ligacao) {
        if (!d.MensagemSomenteLeitura.empty()) throw platform::Exception(d.MensagemSomenteLeitura);
        if (d.Tabela.empty()) throw platform::Exception("Provedor somente para leitura.");
        // A detail row belongs to the master it travels in, whatever its link fields say.
        if (ligacao && reg.Mestre() && reg.Tipo() != RowState::Deleted) {
            for (const auto& [campoDetalhe, campoMestre] : ligacao->Ligacao) {
                if (!reg.TemCampo(campoDetalhe)) continue;
                const Variant& doMestre = reg.Mestre()->Valor(campoMestre);
                const Variant& atual = reg.Valor(campoDetalhe);
                if (atual.IsEmpty() || doMestre.IsEmpty() || !(atual == doMestre))
                    reg.DefinirValor(campoDetalhe, doMestre);
            }
        }
        if (raiz_.AntesDoRegistro) raiz_.AntesDoRegistro(reg);
        if (!reg.Aplicado) {
            if (reg.Tipo() == RowState::Deleted)
                for (const TDetalheProvedor& det : d.Detalhes) Cascata(det, reg);
            Gravar(d, reg);
            if (reg.Tipo() == RowState::Inserted && !d.CampoAutoIncremento.empty() &&
                reg.TemCampo(d.CampoAutoIncremento))
                reg.DefinirValor(d.CampoAutoIncremento, Variant(int64_t(conn_->LastInsertId())));
        }
        if (raiz_.DepoisDoRegistro) raiz_.DepoisDoRegistro(reg);
    }

    // The rows of a detail table that belong to a deleted master row.
    void Cascata(const TDetalheProvedor& det, const TRegistroProvedor& mestre) {
        if (det.Definicao.Tabela.empty() || det.Ligacao.empty()) return;
        platform::Query q(conn_);
        std::string onde;
        std::vector<Variant> valores;
        for (const auto& [campoDetalhe, campoMestre] : det.Ligacao) {
            const Variant& v = mestre.ValorAntigo(campoMestre);
            if (v.IsEmpty()) return;  // a master without its key has no details to find
            onde += (onde.empty() ? " WHERE " : " AND ") + Coluna(det.Definicao, campoDetalhe) + " = :L" +
                    std::to_string(valores.size());
            valores.push_back(v);
        }
        q.SetSQL("DELETE FROM " + Nome(det.Definicao.Tabela) + onde);
        for (size_t i = 0; i < valores.size(); ++i) q.ParamByName("L" + std::to_string(i)).SetValue(valores[i]);
        q.ExecSQL();
    }

    // The WHERE clause of an update or delete, from the key fields' original values.
    static std::string Onde(const TDefinicaoProvedor& d, const TRegistroProvedor& reg,
                            std::vector<std::pair<std::string, Variant>>& valores) {
        std::string onde;
        int n = 0;
        for (const std::string& campo : d.CamposWhere) {
            if (!reg.TemCampo(campo)) continue;
            const Variant& v = reg.ValorAntigo(campo);
            onde += onde.empty() ? " WHERE " : " AND ";
            if (v.IsEmpty()) {
                onde += Coluna(d, campo) + " IS NULL";
            } else {
                const std::string param = "W" + std::to_string(++n);
                onde += Coluna(d, campo) + " = :" + param;
                valores.emplace_back(param, v);
            }
        }
        if (onde.empty()) throw platform::Exception("Provedor sem campos para localizar o registro.");
        return onde;
    }

    void Gravar(const TDefinicaoProvedor& d, const TRegistroProvedor& reg) {
        const auto& campos = reg.Campos();
        std::vector<std::pair<std::string, Variant>> valores;
        std::string sql;
        if (reg.Tipo() == RowState::Inserted) {
            std::string nomes, params;
            for (size_t f = 0; f < campos.size(); ++f) {
                if (!Contem(d.CamposGravaveis, campos[f].Name) || !reg.AlteradoNo(f)) continue;
                const std::string param = "V" + std::to_string(f);
                nomes += (nomes.empty() ? "" : ", ") + Coluna(d, campos[f].Name);
                params += (params.empty() ? ":" : ", :") + param;
                valores.emplace_back(param, reg.ValorNo(f));
            }
            sql = "INSERT INTO " + Nome(d.Tabela) + " (" + nomes + ") VALUES (" + params + ")";
        } else if (reg.Tipo() == RowState::Modified) {
            std::string sets;
            for (size_t f = 0; f < campos.size(); ++f) {
                if (!Contem(d.CamposGravaveis, campos[f].Name) || !reg.AlteradoNo(f)) continue;
                const std::string param = "V" + std::to_string(f);
                sets += (sets.empty() ? "" : ", ") + Coluna(d, campos[f].Name) + " = :" + param;
                valores.emplace_back(param, reg.ValorNo(f));
            }
            if (sets.empty()) return;  // nothing of the table changed
            sql = "UPDATE " + Nome(d.Tabela) + " SET " + sets + Onde(d, reg, valores);
        } else {
            sql = "DELETE FROM " + Nome(d.Tabela) + Onde(d, reg, valores);
        }
        platform::Query q(conn_);
        q.SetSQL(sql);
        for (const auto& [nome, valor] : valores) {
            if (valor.IsEmpty()) q.ParamByName(nome).Clear();
            else q.ParamByName(nome).SetValue(valor);
        }
        const uint64_t linhas = q.ExecSQL();
        if (reg.Tipo() == RowState::Inserted) return;
        if (linhas == 0) throw platform::Exception(kMsgRegistroNaoEncontrado);
        if (linhas > 1 && !d.VariosRegistros) throw platform::Exception(kMsgVariosRegistros);
    }

    const TDefinicaoProvedor& raiz_;
    platform::Connection* conn_;
    int32_t maxErros_;
    int32_t erros_ = 0;
    int64_t numero_ = 0;
};

class TFonteProvedor : public platform::rpc::ProviderSource {
public:
    explicit TFonteProvedor(TDefinicaoProvedor d) : d_(std::move(d)) {}

    Variant GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) override {
        auto q = d_.Consulta(request.params);
        auto p = Ler(d_, *q, request.count);
        recsOut = int32_t(p->RowCount());
        return ComoVariant(std::move(p));
    }

    platform::rpc::ApplyUpdatesResult ApplyUpdates(const Variant& delta, int32_t maxErrors) override {
        if (d_.Tabela.empty()) throw platform::Exception("Provedor somente para leitura.");
        if (d_.GravacaoSoAdministrador) TSMUsuario::ExigirAdministrador();
        auto p = DataPacket::FromVariant(delta);
        platform::Connection* conn = VelumarServidor->ConexaoMysqlGravacao();

        platform::rpc::ApplyUpdatesResult r;
        platform::Transaction todas(*conn);
        TAplicacao aplicacao(d_, conn, maxErrors);
        static const std::string kMestre;
        auto resposta = aplicacao.Conjunto(d_, kMestre, *p, nullptr, nullptr);
        r.errorCount = aplicacao.Erros();
        if (aplicacao.Parou()) {
            todas.Rollback();
            if (resposta) resposta = SoErros(*resposta);
        } else {
            todas.Commit();
        }
        if (resposta) r.errors = ComoVariant(std::move(resposta));
        return r;
    }

private:
    TDefinicaoProvedor d_;
};

}  // namespace

std::unique_ptr<platform::rpc::ProviderSource> CriarFonteProvedor(TDefinicaoProvedor definicao) {
    return std::make_unique<TFonteProvedor>(std::move(definicao));
}
