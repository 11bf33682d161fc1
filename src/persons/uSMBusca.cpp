// uSMBusca: the search module (see uSMBusca.h): the check of a search statement, its
// limited run on the read connection, and the person's change history.
#include "persons/uSMBusca.h"

#include <string>
#include <vector>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "host/uConfigLocal.h"
#include "persons/uSMPessoaComum.h"
#include "platform/core/Text.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"

using platform::Variant;

// ---- The statement check ----

namespace {

[[noreturn]] void Recusar() { throw platform::Exception(kMsgConsultaRecusada); }

bool LetraDeNome(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
           c >= 0x80;
}

bool Digito(unsigned char c) { return c >= '0' && c <= '9'; }

// Where the number that starts at i ends, read as the server reads it: a fraction or an
// exponent ends it, so "1e5INTO" and "1.5FOR" are a number and a keyword; 0 when letters
// right after the digits make the whole run a name ("1abc", "0x1F").
size_t FimDoNumero(std::string_view s, size_t i) {
    const size_t n = s.size();
    auto em = [&](size_t k) { return k < n ? static_cast<unsigned char>(s[k]) : 0; };
    if (em(i) == '0' && (em(i + 1) == 'x' || em(i + 1) == 'b')) return 0;
    while (Digito(em(i))) ++i;
    bool real = false;
    if (em(i) == '.') {
        real = true;
        ++i;
        while (Digito(em(i))) ++i;
    }
    if (em(i) == 'e' || em(i) == 'E') {
        size_t k = i + 1;
        if (em(k) == '+' || em(k) == '-') ++k;
        if (Digito(em(k))) {
            i = k;
            while (Digito(em(i))) ++i;
            real = true;
        }
    }
    if (!real && LetraDeNome(em(i))) return 0;
    return i;
}

// The words and the statement ends of a text, skipping strings, quoted names and
// comments as the server does.
struct Leitura {
    std::vector<std::string> palavras;  // upper case, in order
    size_t pontosEVirgulas = 0;
    bool algoDepoisDoPontoEVirgula = false;
};

Leitura Ler(std::string_view s) {
    Leitura r;
    size_t i = 0;
    const size_t n = s.size();
    auto marcar = [&] {
        if (r.pontosEVirgulas > 0) r.algoDepoisDoPontoEVirgula = true;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
        } else if (c == '#' || (c == '-' && i + 1 < n && s[i + 1] == '-' &&
                                (i + 2 >= n || static_cast<unsigned char>(s[i + 2]) <= ' ' || s[i + 2] == 0x7F))) {
            // The server takes "--" before any blank or control character as a comment.
            while (i < n && s[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
            // "/*!" and "/*M!" hold text the server runs.
            if (i + 2 < n && (s[i + 2] == '!' || (s[i + 2] == 'M' && i + 3 < n && s[i + 3] == '!'))) Recusar();
            const size_t fim = s.find("*/", i + 2);
            if (fim == std::string_view::npos) Recusar();
            i = fim + 2;
        } else if (c == '\'' || c == '"' || c == '`') {
            marcar();
            const char aspa = char(c);
            ++i;
            for (;;) {
                if (i >= n) Recusar();
                if (s[i] == '\\' && aspa != '`') Recusar();
                if (s[i] == aspa) {
                    if (i + 1 < n && s[i + 1] == aspa) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
        } else if (c == ';') {
            ++r.pontosEVirgulas;
            ++i;
        } else if (LetraDeNome(c) || (c == '.' && i + 1 < n && Digito(static_cast<unsigned char>(s[i + 1])))) {
            marcar();
            if (const size_t fim = Digito(c) || c == '.' ? FimDoNumero(s, i) : 0) {
                i = fim;  // a number is no word
                continue;
            }
            // A name; after "name." the server reads a name, whatever it starts with.
            for (;;) {
                const size_t ini = i;
                while (i < n && LetraDeNome(static_cast<unsigned char>(s[i]))) ++i;
                r.palavras.push_back(platform::UpperCase(s.substr(ini, i - ini)));
                if (i + 1 < n && s[i] == '.' && LetraDeNome(static_cast<unsigned char>(s[i + 1]))) {
                    ++i;
                    continue;
                }
                break;
            }
        } else {
            marcar();
            ++i;
        }
    }
    return r;
}

}  // namespace

void VerificarConsultaBusca(std::string_view sql) {
    if (sql.size() > kTamanhoMaximoBusca) Recusar();
    // The server ends a "#" or "--" comment at a NUL byte as well; no search needs one.
    if (sql.find('\0') != std::string_view::npos) Recusar();
    const Leitura r = Ler(sql);
    if (r.palavras.empty() || r.palavras.front() != "SELECT") Recusar();
    if (r.pontosEVirgulas > 1 || r.algoDepoisDoPontoEVirgula) Recusar();
    for (size_t i = 0; i < r.palavras.size(); ++i) {
        const std::string& p = r.palavras[i];
        const std::string proxima = i + 1 < r.palavras.size() ? r.palavras[i + 1] : std::string();
        if (p == "INTO" || p == "PROCEDURE" || p == "OUTFILE" || p == "DUMPFILE") Recusar();
        if (p == "FOR" && (proxima == "UPDATE" || proxima == "SHARE")) Recusar();
        if (p == "LOCK" && proxima == "IN") Recusar();
    }
}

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
    t.Publish("ConsultarHistoricoPessoa", &TSMBusca::ConsultarHistoricoPessoa, {"CPF_CNPJ"});
    t.Provider("DSPBusca");
}

void TSMBusca::OnCreate() {
    auto& p = AddProvider("DSPBusca", std::make_unique<FonteBusca>(*this, FSQL));
    p.BeforeGetRecords = [this](Variant& ownerData) { FSQL = ownerData.AsString(); };
}

void TSMBusca::OnDestroy() { FSQL.clear(); }

Variant TSMBusca::Buscar(const std::string& sql) {
    VerificarConsultaBusca(sql);
    const int segundos = ConfigLocal().GetBuscaTempoMaximo();
    const int linhas = ConfigLocal().GetBuscaLimiteLinhas();
    platform::Connection& c = *Servidor().ConexaoMysqlLeitura();
    // The limits ride on the statement itself, so no other statement of the session
    // runs under them and no reconnection can drop them; read-only also stops a stored
    // function the statement calls from writing.
    c.ExecSQL("SET TRANSACTION READ ONLY");
    platform::Transaction tr(c);
    platform::Query q(&c);
    q.SetSQL("SET STATEMENT tx_read_only = 1, max_statement_time = " + std::to_string(segundos) +
             ", sql_select_limit = " + std::to_string(int64_t(linhas) + 1) + " FOR " + sql);
    try {
        q.Open();
    } catch (const std::exception& e) {
        if (platform::IsStatementTimeout(e))
            throw platform::Exception("A consulta excedeu o tempo máximo de " + std::to_string(segundos) +
                                      " segundos.");
        throw;
    }
    if (q.RecordCount() > linhas)
        throw platform::Exception("A consulta retorna mais de " + std::to_string(linhas) +
                                  " linhas. Informe mais filtros para reduzir o resultado.");
    Variant pacote = Servidor().ResultOleVariantQuery(q);
    tr.Commit();
    return pacote;
}

Variant TSMBusca::ConsultarHistoricoPessoa(const std::string& CPF_CNPJ) {
    const std::string cpf = FormatCPF(DigitsOnly(CPF_CNPJ));
    auto f = Servidor().CriarADQueryLeitura();
    f->SetSQL("SELECT Id AS PessoaFisica_Id, Pessoa_Id   FROM PessoaFisica   WHERE PessoaFisica.CPF = :CPF");
    f->ParamByName("CPF").SetAsString(cpf);
    f->Open();
    const bool achou = !f->IsEmpty();
    const int32_t pessoa = achou ? f->FieldByName("Pessoa_Id").AsInteger() : 0;
    const int32_t fisica = achou ? f->FieldByName("PessoaFisica_Id").AsInteger() : 0;

    auto historico = [&](const char* entidade, int32_t chave) {
        auto q = Servidor().CriarADQueryLeitura();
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
    return Servidor().ResultOleVariantQuery(fisicaMaisNova ? *nivelFisica : *nivelPessoa);
}
