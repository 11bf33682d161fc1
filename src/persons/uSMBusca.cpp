// uSMBusca: the search module (see uSMBusca.h): a search statement's limited run on the read
// connection, and the person's change history. The statement check is in uSMBuscaConsulta.cpp.
#include "host/uContextoChamada.h"
#include "persons/uSMBusca.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "host/uRegrasPacote.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Session.h"

using platform::Variant;

// ---- The module ----

namespace {

// DSPBusca's data access: the statement the creation hook received, run by the module.
class FonteBusca : public platform::rpc::ProviderSource {
public:
    explicit FonteBusca(TSMBusca& modulo, const std::string& sql) : modulo_(modulo), sql_(sql) {}
    Variant GetRecords(const platform::rpc::GetRecordsRequest& request, int32_t& recsOut) override {
        Variant pacote = modulo_.Buscar(sql_);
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
    platform::rpc::ApplyUpdatesResult ApplyUpdates(const Variant&, int32_t) override {
        throw platform::Exception("Provedor somente para leitura.");
    }

private:
    TSMBusca& modulo_;
    const std::string& sql_;
};

}  // namespace

TSMBusca::TSMBusca() = default;
TSMBusca::~TSMBusca() = default;

void TSMBusca::Publish(platform::rpc::MethodTable<TSMBusca>& t) {
    t.Publish("ConsultarHistoricoPessoa", &TSMBusca::ConsultarHistoricoPessoa, {"CPF_CNPJ"}).Reads();
    t.Provider("DSPBusca").Reads();
}

void TSMBusca::OnCreate() {
    auto& p = AddProvider("DSPBusca", std::make_unique<FonteBusca>(*this, FSQL));
    p.BeforeGetRecords = [this](Variant& ownerData) { FSQL = ownerData.AsString(); };
}

void TSMBusca::OnDestroy() {
    FSQL.clear();
    FConexao.reset();
}

namespace {

// While a search runs, watches its client's session: when the session ends (the client
// hung up), asks the database, from a connection of the same account, to stop the
// statement, so that no database core keeps working for nobody.
class VigiaDoCliente {
public:
    VigiaDoCliente(std::shared_ptr<platform::rpc::Session> sessao, platform::ConnectionParams conta,
                   uint64_t threadId) {
        if (!sessao) return;
        thread_ = std::thread([this, sessao = std::move(sessao), conta = std::move(conta), threadId] {
            std::unique_lock lock(mutex_);
            while (!fim_) {
                if (cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return fim_; })) return;
                if (!sessao->IsClosing()) continue;
                lock.unlock();
                try {
                    platform::Connection k(conta, "BuscaInterromper");
                    k.Open();
                    k.ExecSQL("KILL QUERY " + std::to_string(threadId));
                } catch (const std::exception&) {
                    // The statement's own time limit still stops it.
                }
                return;
            }
        });
    }
    ~VigiaDoCliente() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            fim_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }
    VigiaDoCliente(const VigiaDoCliente&) = delete;
    VigiaDoCliente& operator=(const VigiaDoCliente&) = delete;

private:
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool fim_ = false;
};

}  // namespace

Variant TSMBusca::Buscar(const std::string& sql) {
    const auto* ctx = platform::rpc::RequestContext::Current();
    if (ctx && (ctx->webCaller || ctx->transport == platform::rpc::TransportKind::Http))
        throw platform::Exception(kMsgBuscaWeb);
    VerificarConsultaBusca(sql);
    const platform::ConnectionParams conta = ConfigLocal().GetConexaoBusca();
    if (conta.UserName.empty()) throw platform::Exception(kMsgBuscaSemConta);
    const int segundos = ConfigLocal().GetBuscaTempoMaximo();
    const int linhas = ConfigLocal().GetBuscaLimiteLinhas();
    const int64_t bytes = ConfigLocal().GetBuscaLimiteBytes();
    if (!FConexao || FConexao->Params().UserName != conta.UserName || FConexao->Params().Server != conta.Server ||
        FConexao->Params().Port != conta.Port)
        FConexao = std::make_unique<platform::Connection>(conta, "Busca");
    platform::Connection& c = *FConexao;
    c.Open();
    // The limits ride on the statement itself, so no other statement of the session
    // runs under them and no reconnection can drop them; read-only also stops a stored
    // function the statement calls from writing.
    c.ExecSQL("SET TRANSACTION READ ONLY");
    platform::Transaction tr(c);
    platform::Query q(&c);
    const std::string texto = "SET STATEMENT tx_read_only = 1, max_statement_time = " + std::to_string(segundos) +
                              ", sql_select_limit = " + std::to_string(int64_t(linhas) + 1) + " FOR " + sql;
    platform::rpc::Session* sessao = platform::rpc::Session::Current();
    bool dentroDoLimite = true;
    std::shared_ptr<platform::DataPacket> pacote;
    try {
        VigiaDoCliente vigia(sessao ? sessao->shared_from_this() : nullptr, conta, c.ThreadId());
        // Counted while the rows arrive: stored first, a short statement could fill the
        // memory. The packet, and its XML, are built block by block meanwhile.
        dentroDoLimite = platform::DataPacket::FromQueryStreamedCapped(q, texto, RegraPacote(RotinaPacote::Query),
                                                                       uint64_t(bytes), pacote, true);
    } catch (const std::exception& e) {
        if (platform::IsStatementTimeout(e))
            throw platform::Exception("A consulta excedeu o tempo máximo de " + std::to_string(segundos) +
                                      " segundos.");
        throw;
    }
    if (q.RecordCount() > linhas)
        throw platform::Exception("A consulta retorna mais de " + std::to_string(linhas) +
                                  " linhas. Informe mais filtros para reduzir o resultado.");
    if (!dentroDoLimite)
        throw platform::Exception("A consulta retorna mais de " + std::to_string(bytes / 1024) +
                                  " KiB. Informe mais filtros ou menos colunas para reduzir o resultado.");
    // Without a packet a value did not fit its field: the packet routine raises (and logs)
    // that, from the open query, as it always has.
    Variant resultado = pacote ? Variant(std::shared_ptr<const platform::DataPacket>(std::move(pacote)))
                               : ContextoDe(*this).ResultOleVariantQuery(q);
    q.Close();
    tr.Commit();
    return resultado;
}

Variant TSMBusca::ConsultarHistoricoPessoa(const std::string& CPF_CNPJ) {
    const std::string cpf = FormatCPF(DigitsOnly(CPF_CNPJ));
    auto f = ContextoDe(*this).CriarADQueryLeitura();
    f->SetSQL("SELECT Id AS PessoaFisica_Id, Pessoa_Id   FROM PessoaFisica   WHERE PessoaFisica.CPF = :CPF");
    f->ParamByName("CPF").SetAsString(cpf);
    f->Open();
    const bool achou = !f->IsEmpty();
    const int32_t pessoa = achou ? f->FieldByName("Pessoa_Id").AsInteger() : 0;
    const int32_t fisica = achou ? f->FieldByName("PessoaFisica_Id").AsInteger() : 0;

    auto historico = [&](const char* entidade, int32_t chave) {
        auto q = ContextoDe(*this).CriarADQueryLeitura();
        q->SetSQL(std::string("SELECT   Usuarios.Nome AS Usuario,   Historico.DataOperacao,   Historico.HoraOperacao,   "
                              "Historico.Operacao FROM   Historico.Historico   JOIN Vrk.Usuarios ON Usuarios.IdUser = "
                              "Historico.Usuario WHERE   Historico.Entidade = \"") +
                  entidade + "\" AND   Historico.Chave = :Chave ORDER BY   Historico.Id DESC LIMIT 1 ");
        // Without a physical person there is no key: nothing matches.
        if (achou) q->ParamByName("Chave").SetAsInteger(chave);
        else q->ParamByName("Chave").Clear(platform::FieldType::Integer);
        q->Open();
        return q;
    };
    auto nivelPessoa = historico("Pessoa", pessoa);
    auto nivelFisica = historico("PessoaFisica", fisica);
    auto momento = [](platform::Query& q, const char* campo) {
        if (q.IsEmpty() || q.FieldByName(campo).IsNull()) return 0.0;
        return q.FieldByName(campo).AsDateTime().Value;
    };
    const double dp = momento(*nivelPessoa, "DataOperacao"), df = momento(*nivelFisica, "DataOperacao");
    bool fisicaMaisNova = df > dp;
    if (df == dp) fisicaMaisNova = momento(*nivelFisica, "HoraOperacao") > momento(*nivelPessoa, "HoraOperacao");
    return ContextoDe(*this).ResultOleVariantQuery(fisicaMaisNova ? *nivelFisica : *nivelPessoa);
}
