#include "platform/db/DonoChamada.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

namespace platform::dono {

namespace {

thread_local std::optional<Chamador> t_atual;

// A literal for the SET: the method's name comes from the method table, never from a
// caller's parameters, but is quoted all the same.
std::string Literal(const std::string& s) {
    std::string out = "'";
    for (char ch : s) {
        if (ch == '\'') out += '\'';
        out += ch;
    }
    out += '\'';
    return out;
}

// The granted methods; null until the start reads them.
std::mutex g_concedidosTrava;
std::shared_ptr<const std::set<std::string, std::less<>>> g_concedidos;

}  // namespace

void DefinirMetodosConcedidos(const std::vector<std::string>& metodos) {
    auto novos = std::make_shared<const std::set<std::string, std::less<>>>(metodos.begin(), metodos.end());
    std::lock_guard<std::mutex> g(g_concedidosTrava);
    g_concedidos = std::move(novos);
}

bool MetodoConcedido(std::string_view metodo) {
    std::shared_ptr<const std::set<std::string, std::less<>>> atuais;
    {
        std::lock_guard<std::mutex> g(g_concedidosTrava);
        atuais = g_concedidos;
    }
    return !atuais || atuais->count(metodo) > 0;
}

const std::optional<Chamador>& Atual() { return t_atual; }

MarcaChamada::MarcaChamada(std::optional<Chamador> chamador) : anterior_(t_atual) {
    if (chamador || !t_atual) {
        t_atual = std::move(chamador);
        trocou_ = true;
    }
}

MarcaChamada::~MarcaChamada() {
    if (trocou_) t_atual = std::move(anterior_);
}

TrabalhoDoServidor::TrabalhoDoServidor() : anterior_(std::exchange(t_atual, std::nullopt)) {}

TrabalhoDoServidor::~TrabalhoDoServidor() { t_atual = std::move(anterior_); }

std::string ComandoSessao(const std::optional<Chamador>& c) {
    if (!c) return "SET @velumar_agencia = NULL, @velumar_codigo = NULL, @velumar_metodo = NULL";
    // The code is read from the agency's row, in the same statement: code columns are
    // compared with what the database holds, never with a copy kept elsewhere.
    const std::string id = std::to_string(c->Agencia);
    return "SET @velumar_agencia = " + id + ", @velumar_codigo = (SELECT TRIM(Codigo) FROM VRK.Seccionamento WHERE Id = " +
           id + "), @velumar_metodo = " + Literal(c->Metodo);
}

std::string Chave(const std::optional<Chamador>& c) {
    if (!c) return {};
    return std::to_string(c->Agencia) + '\x1f' + c->Metodo;
}

bool EhRecusaDoGuarda(unsigned codigo, const char* sqlstate, const char* mensagem) {
    static constexpr char kInicio[] = "Operação recusada:";
    return codigo == 1644 && sqlstate && std::strcmp(sqlstate, "45000") == 0 && mensagem &&
           std::strncmp(mensagem, kInicio, sizeof kInicio - 1) == 0;
}

}  // namespace platform::dono
