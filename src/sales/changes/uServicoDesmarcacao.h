// uServicoDesmarcacao: `TServicoDesmarcacao`, a sold ticket taken off its trip behind
// TSMVendas: it becomes an open ticket (trip and seat cleared) or, for a passenger who did
// not board, keeps its trip and loses its seat. The child travelling on it loses its seat,
// the ticket issued together with it (type-10 link) and the companions of a free pass are
// unmarked along, travel-insurance vouchers of the unmarked tickets are cancelled with
// their insurance, and every touched ticket gets a history block.
//
// Connection: the session's write connection, one transaction for the whole call (retried
// whole on a lost lock conflict); each ticket row is locked before it is checked. One
// instance serves one call.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Connection;
}
class TSMVendas;
class TSessao;

class TServicoDesmarcacao {
public:
    TServicoDesmarcacao(TSMVendas& Modulo, platform::Connection& Gravacao, const TSessao& Sessao,
                        int32_t Usuario_Permissao)
        : modulo_(Modulo), gravacao_(Gravacao), sessao_(Sessao), usuarioPermissao_(Usuario_Permissao) {}

    void DesmarcarPassagem(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                           const std::string& Bilhete, const std::string& IdosoMotivo, bool PassNaoEmbarcada);

private:
    struct TDesmarcada {
        int32_t Id = 0;
        int32_t Pessoa_Id = 0;
        std::string TipoBilh;
    };
    TDesmarcada Desmarcar(const std::string& Codigo, const std::string& Modelo, const std::string& Serie,
                          const std::string& Bilhete);
    void CancelarVoucherSeguro(int32_t Passagem_Id);
    std::string Cabecalho(const std::string& operacao);

    TSMVendas& modulo_;
    platform::Connection& gravacao_;
    const TSessao& sessao_;
    int32_t usuarioPermissao_;
    std::string rotulo_;
    std::string motivo_;
    bool naoEmbarcada_ = false;
    bool semVerificacao_ = false;  // set once the ticket issued with it was unmarked
    std::string dataHora_;
};
