// uServicosPrecificacao: `TServicosPrecificacao`, the reference, fare-form, tax and
// discount-rule services a step of another module calls (an agency's clock and flags, a
// line's company and vehicle type, a stretch's ICMS, the toll, a fare form, a discount
// rule), every one built on the same connections. A service here is only its connections:
// building the set is cheap, and a caller builds it for the call on the connections it
// works on (inside its transaction when it holds one). It keeps nothing between calls.
#pragma once

#include "pricing/uDescontoRegra.h"
#include "pricing/uEventoLinha.h"
#include "pricing/uEventoPessoa.h"
#include "pricing/uEventoSeccionamento.h"
#include "pricing/uEventoUF.h"
#include "pricing/uPrecificacaoMemoria.h"
#include "pricing/uPrecificacaoPipeline.h"
#include "pricing/uTarifaCalculo.h"
#include "pricing/uTarifaTributos.h"

struct TServicosPrecificacao {
    TServicosPrecificacao(platform::Connection& Gravacao, platform::Connection& Leitura)
        : Gravacao(Gravacao),
          Leitura(Leitura),
          Seccionamento(Gravacao, Leitura),
          UF(Gravacao, Leitura),
          Linha(Gravacao, Leitura),
          Pessoa(Gravacao, Leitura),
          Calculo(Gravacao, Leitura),
          Tributos(Gravacao, Leitura),
          Desconto(Gravacao, Leitura) {}
    // Reads and writes on the one connection.
    explicit TServicosPrecificacao(platform::Connection& Conexao) : TServicosPrecificacao(Conexao, Conexao) {}

    // The fare pipeline keeps what it read during one call: one is built for each call.
    TPrecificacaoPipeline Pipeline() const { return TPrecificacaoPipeline(Gravacao, Leitura); }
    // A sold ticket's calculation memory (written on the write connection).
    TPrecificacaoMemoria Memoria() const { return TPrecificacaoMemoria(Gravacao, Leitura); }

    platform::Connection& Gravacao;
    platform::Connection& Leitura;
    TEventoSeccionamento Seccionamento;
    TEventoUF UF;
    TEventoLinha Linha;
    TEventoPessoa Pessoa;
    TTarifaCalculo Calculo;
    TTarifaTributos Tributos;
    TDescontoRegra Desconto;
};
