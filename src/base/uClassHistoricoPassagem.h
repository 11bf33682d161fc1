// uClassHistoricoPassagem: `THistoricoPassagem`, one entry of a ticket's history: which
// ticket, what was done, at which agency, by whom, under which authorisation, and a free
// text describing the change. GravarHistoricoOperacao (uUtil) formats it into the text
// block an operator reads and appends it to the ticket's history lines. Texts are kept
// as given (UTF-8): nothing outside an 8-bit code page is lost on the way.
#pragma once

#include <cstdint>
#include <string>

class THistoricoPassagem {
public:
    THistoricoPassagem() = default;
    THistoricoPassagem(int32_t pPassagem_Id, std::string pOperacao, std::string pSeccionamento_Codigo,
                       std::string pSeccionamento_Nome, std::string pUsuario_CodigoSAT,
                       std::string pUsuario_Login, std::string pUsuario_Nome, std::string pAutorizacao,
                       std::string pTexto)
        : Passagem_Id(pPassagem_Id),
          Operacao(std::move(pOperacao)),
          Seccionamento_Codigo(std::move(pSeccionamento_Codigo)),
          Seccionamento_Nome(std::move(pSeccionamento_Nome)),
          Usuario_CodigoSAT(std::move(pUsuario_CodigoSAT)),
          Usuario_Login(std::move(pUsuario_Login)),
          Usuario_Nome(std::move(pUsuario_Nome)),
          Autorizacao(std::move(pAutorizacao)),
          Texto(std::move(pTexto)) {}

    int32_t Passagem_Id = 0;           // id of the ticket row in DaRod.MSGPA50; 0 writes nothing
    std::string Operacao;              // name of the operation ("Venda", "Cancelamento", ...)
    std::string Seccionamento_Codigo;  // agency code
    std::string Seccionamento_Nome;    // agency name
    std::string Usuario_CodigoSAT;     // user's employee code
    std::string Usuario_Login;
    std::string Usuario_Nome;
    std::string Autorizacao;           // authorisation given for the operation, may be empty
    std::string Texto;                 // free text, may hold further lines
};
