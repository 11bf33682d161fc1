// uMemoriaGravacao: what one round of a sale's recording already read about the things its
// rows share (the departure and its schedule check, the agencies' states and local time,
// the fares' tax rules, the ticket types, travel reasons and lines): a sale of 40 tickets
// of one departure asks each of them once instead of 40 times. The answers are of rows
// the back office keeps, which the recording itself never writes; the rows of one call
// are judged against one reading of them and dated with one reading of the agency's
// clock, as if the call had been made at one instant.
// Live on the stack of the round (a round run again after a lost lock reads afresh);
// the helpers a round calls find it through Atual() and read for themselves without one.
// One thread's: a call runs on one thread.
#pragma once

#include <any>
#include <map>
#include <string>
#include <utility>

class TMemoriaGravacao {
public:
    TMemoriaGravacao() : anterior_(atual_) { atual_ = this; }
    ~TMemoriaGravacao() { atual_ = anterior_; }
    TMemoriaGravacao(const TMemoriaGravacao&) = delete;
    TMemoriaGravacao& operator=(const TMemoriaGravacao&) = delete;

    static TMemoriaGravacao* Atual() { return atual_; }

    // The answer kept under `chave`, or `ler()`'s, kept for the next ask. An answer that
    // raises is not kept: the next ask reads again (and raises again).
    template <class Ler>
    auto Lembrar(const std::string& chave, Ler&& ler) -> decltype(ler()) {
        using T = decltype(ler());
        auto it = respostas_.find(chave);
        if (it != respostas_.end()) return std::any_cast<T>(it->second);
        T valor = ler();
        respostas_.emplace(chave, valor);
        return valor;
    }

private:
    inline static thread_local TMemoriaGravacao* atual_ = nullptr;
    TMemoriaGravacao* anterior_;
    std::map<std::string, std::any> respostas_;
};

// `ler()` once per round of the recording running on this thread for `chave`; every time
// outside one.
template <class Ler>
auto LembrarNaGravacao(const std::string& chave, Ler&& ler) -> decltype(ler()) {
    if (TMemoriaGravacao* m = TMemoriaGravacao::Atual()) return m->Lembrar(chave, std::forward<Ler>(ler));
    return ler();
}
