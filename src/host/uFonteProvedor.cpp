// uFonteProvedor: the data access behind the host modules' dataset providers (see
// uFonteProvedor.h). Rows go out as the service object's query packet. A delta comes back as
// INSERT, UPDATE and DELETE statements on the provider's table, with quoted names and
// every value bound; an update or delete finds its row by the provider's where-fields
// (their original values), and one that finds no row, or several where the provider
// does not allow it, fails as the client dataset's resolver would. All changes run in
// one transaction, each under its own savepoint, so a failed change leaves nothing
// behind; more failures than the client's maximum undo every change. Unless the provider
// says otherwise, only an administrator's session sends changes (users, profiles,
// permissions and parameters are what these providers keep).
#include "host/uFonteProvedor.h"

#include <memory>
#include <string>
#include <vector>

#include "host/uSMContainer.h"
#include "host/uSMUsuario.h"  // TSMUsuario::ExigirAdministrador
#include "platform/core/Exception.h"
#include "platform/core/ExceptionMessage.h"
#include "platform/core/Text.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"

using platform::Variant;

namespace {

constexpr const char* kMsgRegistroNaoEncontrado = "Record not found or changed by another user";
constexpr const char* kMsgVariosRegistros = "Update affected more than one record.";

std::string Nome(const std::string& campo) { return "`" + campo + "`"; }

class TFonteProvedor : public platform::rpc::ProviderSource {
public:
    explicit TFonteProvedor(TDefinicaoProvedor d) : d_(std::move(d)) {}

    Variant GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) override {
        auto q = d_.Consulta(request.params);
        Variant pacote = VelumarServidor->ResultOleVariantQuery(*q);
        auto p = pacote.AsPacket();
        if (request.count >= 0 && size_t(request.count) < p->RowCount()) {
            auto parte = std::make_shared<platform::DataPacket>(p->Fields());
            for (size_t i = 0; i < size_t(request.count); ++i) {
                auto linha = p->Row(i);
                parte->AppendRow(std::vector<Variant>(linha.begin(), linha.end()));
            }
            p = parte;
            pacote = Variant(std::shared_ptr<const platform::DataPacket>(parte));
        }
        recsOut = int32_t(p->RowCount());
        return pacote;
    }

    platform::rpc::ApplyUpdatesResult ApplyUpdates(const Variant& delta, int32_t maxErrors) override {
        if (d_.Tabela.empty()) throw platform::Exception("Provedor somente para leitura.");
        if (d_.GravacaoSoAdministrador) TSMUsuario::ExigirAdministrador();
        auto p = platform::DataPacket::FromVariant(delta);
        platform::Connection* conn = VelumarServidor->ConexaoMysqlGravacao();

        std::vector<platform::PacketField> camposErro = p->Fields();
        platform::PacketField recno;
        recno.Name = "ERROR_RECORDNO";
        recno.Type = platform::FieldType::Integer;
        platform::PacketField msg;
        msg.Name = "ERROR_MESSAGE";
        msg.Size = 255;
        camposErro.push_back(recno);
        camposErro.push_back(msg);
        auto erros = std::make_shared<platform::DataPacket>(camposErro);

        platform::rpc::ApplyUpdatesResult r;
        platform::Transaction todas(*conn);
        int numero = 0;
        for (const platform::DeltaChange& mudanca : p->Changes()) {
            ++numero;
            platform::Transaction esta(*conn);  // savepoint of this change
            try {
                Aplicar(*p, mudanca, conn);
                esta.Commit();
            } catch (const std::exception& e) {
                esta.Rollback();
                ++r.errorCount;
                std::vector<Variant> linha;
                for (size_t f = 0; f < p->FieldCount(); ++f) linha.push_back(p->NewValue(mudanca, f));
                linha.emplace_back(int64_t(numero));
                linha.emplace_back(platform::CharSubstr(platform::MessageOf(e), 0, 255));
                erros->AppendRow(std::move(linha), mudanca.Kind);
                if (maxErrors >= 0 && r.errorCount > maxErrors) break;
            }
        }
        if (maxErrors >= 0 && r.errorCount > maxErrors) todas.Rollback();
        else todas.Commit();
        if (r.errorCount > 0) r.errors = Variant(std::shared_ptr<const platform::DataPacket>(erros));
        return r;
    }

private:
    bool Gravavel(const std::string& campo) const {
        for (const auto& c : d_.CamposGravaveis)
            if (platform::SameText(c, campo)) return true;
        return false;
    }

    // The WHERE clause of an update or delete, from the fields' original values.
    std::string Onde(const platform::DataPacket& p, const platform::DeltaChange& m, platform::Query& q,
                     std::vector<std::pair<std::string, Variant>>& valores) const {
        std::string onde;
        int n = 0;
        for (const std::string& campo : d_.CamposWhere) {
            const int i = p.FieldIndex(campo);
            if (i < 0) continue;
            const Variant& v = p.OldValue(m, size_t(i));
            onde += onde.empty() ? " WHERE " : " AND ";
            if (v.IsEmpty()) {
                onde += Nome(campo) + " IS NULL";
            } else {
                const std::string param = "W" + std::to_string(++n);
                onde += Nome(campo) + " = :" + param;
                valores.emplace_back(param, v);
            }
        }
        (void)q;
        if (onde.empty()) throw platform::Exception("Provedor sem campos para localizar o registro.");
        return onde;
    }

    void Aplicar(const platform::DataPacket& p, const platform::DeltaChange& m, platform::Connection* conn) const {
        platform::Query q(conn);
        std::vector<std::pair<std::string, Variant>> valores;
        std::string sql;
        if (m.Kind == platform::RowState::Inserted) {
            std::string campos, params;
            for (size_t f = 0; f < p.FieldCount(); ++f) {
                const std::string& campo = p.Field(f).Name;
                if (!Gravavel(campo) || !p.Changed(m, f)) continue;
                const std::string param = "V" + std::to_string(f);
                campos += (campos.empty() ? "" : ", ") + Nome(campo);
                params += (params.empty() ? ":" : ", :") + param;
                valores.emplace_back(param, p.NewValue(m, f));
            }
            sql = "INSERT INTO " + Nome(d_.Tabela) + " (" + campos + ") VALUES (" + params + ")";
        } else if (m.Kind == platform::RowState::Modified) {
            std::string sets;
            for (size_t f = 0; f < p.FieldCount(); ++f) {
                const std::string& campo = p.Field(f).Name;
                if (!Gravavel(campo) || !p.Changed(m, f)) continue;
                const std::string param = "V" + std::to_string(f);
                sets += (sets.empty() ? "" : ", ") + Nome(campo) + " = :" + param;
                valores.emplace_back(param, p.NewValue(m, f));
            }
            if (sets.empty()) return;  // nothing of the table changed
            sql = "UPDATE " + Nome(d_.Tabela) + " SET " + sets + Onde(p, m, q, valores);
        } else {
            sql = "DELETE FROM " + Nome(d_.Tabela) + Onde(p, m, q, valores);
        }
        q.SetSQL(sql);
        for (const auto& [nome, valor] : valores) {
            if (valor.IsEmpty()) q.ParamByName(nome).Clear();
            else q.ParamByName(nome).SetValue(valor);
        }
        const uint64_t linhas = q.ExecSQL();
        if (m.Kind == platform::RowState::Inserted) return;
        if (linhas == 0) throw platform::Exception(kMsgRegistroNaoEncontrado);
        if (linhas > 1 && !d_.VariosRegistros) throw platform::Exception(kMsgVariosRegistros);
    }

    TDefinicaoProvedor d_;
};

}  // namespace

std::unique_ptr<platform::rpc::ProviderSource> CriarFonteProvedor(TDefinicaoProvedor definicao) {
    return std::make_unique<TFonteProvedor>(std::move(definicao));
}
