// uDescontoAutorizado: `TDescontoAutorizado`, the checks of discounts authorised in
// advance for a ticket form, of the discount module (TSMDesconto, uSMDesconto.h). Every
// value the caller sends is bound; nothing is written: a refusal is a plain exception
// with its Portuguese text.
//
// Connection: the write connection it is built with (uConexaoPrecificacao.h). It opens no
// transaction: inside a caller's it reads what that transaction sees. It keeps nothing
// between calls.
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Tarifa.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TDescontoAutorizado : public TConexaoPrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // Sets DescBusca.Autorizado: 0 without an authorisation for the ticket form of
    // DescBusca.Bilhete; otherwise the amount rounded to the cent (halves away from zero)
    // once the authorisation is confirmed and matches agency, trip and stretch, each
    // mismatch raising its own message.
    void BuscarAutorizado(TDescontoBusca& DescBusca);
    double DescontoAutorizado(const std::string& Empresa, const std::string& Modelo, const std::string& Serie,
                              const std::string& Bilhete, const std::string& Agencia_Codigo,
                              const std::string& Linha_Codigo, const std::string& Origem,
                              const std::string& Destino, const std::string& Embarque,
                              const std::string& Desembarque, TDateTime DataSaida, TDateTime HoraSaida);
    // The amount as stored, with no check at all (0 without a row).
    double CarregarDescontoAutorizado(const std::string& pEmpresa, const std::string& pModelo,
                                      const std::string& pSerie, int32_t pNumero);

private:
    double Autorizacao(const TKaDescontoBilhete& bilhete, const std::string& numero, bool numeroInteiro,
                       const std::string& agencia, const std::string& linha, TDateTime dataSaida,
                       TDateTime horaSaida, const std::string& origem, const std::string& destino,
                       const std::string& embarque, const std::string& desembarque);
};
