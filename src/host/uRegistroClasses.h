// uRegistroClasses: the one table of the server classes clients call. Each line
// registers a module class under its registration name (session life cycle: one
// instance per client session and class). A module that lands adds its line to
// RegistrarClasses and, when a client must reach it before logging in, its methods to
// the allowed list there. kClassesServidor names all 37 classes, built or not.
#pragma once

#include <array>
#include <string_view>

#include "platform/rpc/Registry.h"

struct TRegistroClasse {
    std::string_view Registro;  // DSCPrincipal
    std::string_view Classe;    // TSMPrincipal
};

inline constexpr std::array<TRegistroClasse, 37> kClassesServidor{{
    {"DSCPrincipal", "TSMPrincipal"},           {"DSCPAFECF", "TSMPAFECF"},
    {"DSCAgencia", "TSMAgencia"},               {"DSCDevolucao", "TSMDevolucao"},
    {"DSCBusca", "TSMBusca"},                   {"DSCBPe", "TSMBPe"},
    {"DSCDesconto", "TSMDesconto"},             {"DSManutencaoSuporte", "TSMManutencaoSuporte"},
    {"DSCEvento", "TSMEvento"},                 {"DSCEmbarqueVirtual", "TSMEmbarqueVirtual"},
    {"DSCAlp", "TSMAlp"},                       {"DSPrecificacao", "TSMPrecificacao"},
    {"DSCCarroTransito", "TSMCarroTransito"},   {"DSMovimentoFinanceiro", "TSMMovimentoFinanceiro"},
    {"DSCUsuario", "TSMUsuario"},               {"DSNFSe", "TSMNFSe"},
    {"DSCImpressos", "TSMImpressos"},           {"DSVendaBilhete", "TSMVendaBilhete"},
    {"DSCPessoa", "TSMPessoa"},                 {"DSPagamento", "TSMPagamento"},
    {"DSCTarifa", "TSMTarifa"},                 {"DSCarteiraDigital", "TSMCarteiraDigital"},
    {"DSCVendas", "TSMVendas"},                 {"DSPrecificacaoZozididoz", "TSMPrecificacaoZozidIdoz"},
    {"DSCHorarios", "TSMHorarios"},             {"DSCashBack", "TSMCashBack"},
    {"DSCRemessaEstoque", "TSMRemessaEstoque"}, {"DSPAFBPe", "TSMPAFBPe"},
    {"DSCEncomendas", "TSMEncomendas"},         {"DSCMonitor", "TSMMonitor"},
    {"DSReportsGenerator", "TSMReportsGenerator"}, {"DSEncomendaOO", "TSMEncomendaOO"},
    {"DSCPassagem", "TSMPassagem"},             {"DSBaixaEstoqueOO", "TSMBaixaEstoqueOO"},
    {"DSAtualizacao", "TSMAtualizacao"},        {"DSCAlpOO", "TSMAlpOO"},
    {"DSRemessaEstoqueOO", "TSMRemessaEstoqueOO"},
}};

// Registers every module class built so far and the methods a TCP session may call
// before its login. Called once by the service object's constructor.
void RegistrarClasses(platform::rpc::Registry& registro);

// The registration name of a class ("" when the class is not one of the 37).
std::string_view RegistroDaClasse(std::string_view classe);
