// DonoChamada: who the call the calling thread serves acts for, as the database's owner
// guard sees it (db/donos.map, scripts/donos). The dispatcher marks each call; every
// connection the call writes through carries the mark to the server in three session
// variables before its first writing statement, and the guard's triggers judge each row
// written against them:
//   @velumar_agencia  the principal's agency id (0 for a TCP session before its login);
//                     NULL for callers the guard trusts (the web platform, the server's
//                     own work, tools and fixtures that connect without a call)
//   @velumar_codigo   that agency's code, read from its row by the same SET
//   @velumar_metodo   "Class.Method" when the map grants that method a write, else ""
// A connection sends the SET only when the mark differs from what it last sent: a
// session's connection pays it once for the calls of methods the map grants nothing, once
// per call of a granted method, and a connection that served a bound call and then writes
// for a trusted one clears the variables first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::dono {

struct Chamador {
    int32_t Agencia = 0;
    std::string Metodo;
};

// The mark of the thread's current call; nullopt when the caller is trusted.
const std::optional<Chamador>& Atual();

// Marks the thread's call for its lifetime. A mark made inside another replaces it only
// with a bound caller: a trusted inner call (the server's own step inside a bound call)
// keeps the outer principal, for the rows it writes are written on that call's behalf.
class MarcaChamada {
public:
    explicit MarcaChamada(std::optional<Chamador> chamador);
    ~MarcaChamada();
    MarcaChamada(const MarcaChamada&) = delete;
    MarcaChamada& operator=(const MarcaChamada&) = delete;

private:
    std::optional<Chamador> anterior_;
    bool trocou_ = false;
};

// Runs the server's own work (a task the call queues for later, a log line) as a trusted
// caller on this thread for the mark's lifetime, whatever the call it runs inside.
class TrabalhoDoServidor {
public:
    TrabalhoDoServidor();
    ~TrabalhoDoServidor();
    TrabalhoDoServidor(const TrabalhoDoServidor&) = delete;
    TrabalhoDoServidor& operator=(const TrabalhoDoServidor&) = delete;

private:
    std::optional<Chamador> anterior_;
};

// The methods the owner map grants a write (the view VRK.DonoConcessao, read at start):
// only their calls carry the method's name, so a session's calls of the other methods share
// one mark and its connection sends the mark once, not once per call. Until it is set every
// call carries its name.
void DefinirMetodosConcedidos(const std::vector<std::string>& metodos);
bool MetodoConcedido(std::string_view metodo);

// The SET statement that makes a connection carry `c` (or clears it), and a key telling
// two marks apart ("" for a trusted caller).
std::string ComandoSessao(const std::optional<Chamador>& c);
std::string Chave(const std::optional<Chamador>& c);

// The text of the guard's refusals: SQLSTATE 45000 raised by a trigger whose message
// begins "Operação recusada:". The database layer raises it as a plain refusal.
bool EhRecusaDoGuarda(unsigned codigo, const char* sqlstate, const char* mensagem);

}  // namespace platform::dono
