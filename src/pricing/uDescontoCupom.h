// uDescontoCupom: `TDescontoCupom`, the discount coupons of the discount module
// (TSMDesconto, uSMDesconto.h): the coupon checks in their four forms, the automatic
// coupons (women's day, by gender) and the coupon uses recorded on a ticket. Every value
// the caller sends is bound; nothing is written: a refusal is a plain exception with its
// Portuguese text.
//
// Connection: the write connection it is built with (uConexaoPrecificacao.h). It opens no
// transaction: inside a caller's it reads what that transaction sees. It keeps nothing
// between calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"
#include "pricing/uConexaoPrecificacao.h"

class TDescontoCupom : public TConexaoPrecificacao {
public:
    using TDateTime = platform::TDateTime;
    using TConexaoPrecificacao::TConexaoPrecificacao;


    // Each member answers the coupon's percentage and sets the out values only when the
    // coupon passes every check of its member; see uDescontoCupom.cpp for what each
    // member checks.
    double VerificarCupomDesconto(const std::string& pCupom, double& pDescontoMaximoPermitido,
                                  bool eVendaEmAberto, bool& eDescontoTotal, int32_t& iPassageiro_Id,
                                  int32_t& iTipoDesconto, bool& eValidarPassageiro);
    double VerificarCupomDescontoV2(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                    double& pDescontoMaximoPermitido, bool eVendaEmAberto, bool& eDescontoTotal,
                                    int32_t& iPassageiro_Id, int32_t& iTipoDesconto, bool& eValidarPassageiro);
    double VerificarCupomDescontoV3(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                    double& pDescontoMaximoPermitido, bool eVendaEmAberto, bool& eDescontoTotal,
                                    int32_t& iPassageiro_Id, int32_t& iTipoDesconto, bool& eValidarPassageiro,
                                    bool& eAplicarSobreDesconto);
    double VerificarCupomDescontoV4(const std::string& pCupom, const std::string& pSeccionamento_Codigo,
                                    int32_t iPessoa_Id, double& pDescontoMaximoPermitido, bool eVendaEmAberto,
                                    bool& eDescontoTotal, int32_t& iPassageiro_Id, int32_t& iTipoDesconto,
                                    bool& eValidarPassageiro, bool& eAplicarSobreDesconto);

    // The women's-day coupon (Parametro CupomDescontoDiaMulher) as a data packet; an
    // unassigned value when the coupon has no row; "Cupom não encontrado" without a code.
    platform::Variant BuscarCupomDiaDaMulher();
    // The newest automatic coupon for a gender at an agency and travel date, as a data
    // packet (empty when none).
    platform::Variant BuscarCupomPorGenero(const std::string& sGenero, TDateTime pDataViagem,
                                           int32_t pSeccionamento_Id);
    platform::Variant BuscarCupomPorGeneroV2(const std::string& sGenero, TDateTime pDataViagem,
                                             int32_t pSeccionamento_Id, bool eAplicarSobreDesconto);
    // The coupon uses recorded on a ticket, as a data packet.
    platform::Variant CupomDescontoPassagem(const std::string& sEmpresa, const std::string& sModelo,
                                            const std::string& sSerie, const std::string& sBilhete);

    // What a coupon check hands back (the out values of the members).
    struct CupomVerificado {
        double Percentagem = 0;
        double DescontoMaximoPermitido = 0;
        bool DescontoTotal = false;
        int32_t Passageiro_Id = 0;
        int32_t TipoDesconto = 0;
        bool AplicarSobreDesconto = false;
    };

private:
    platform::Variant CupomPorGenero(bool v2, const std::string& genero, TDateTime dataViagem, int32_t agencia,
                                     bool aplicarSobreDesconto);
    CupomVerificado VerificarCupom(int versao, const std::string& cupom, const std::string& agencia,
                                   int32_t pessoa, bool vendaEmAberto);
};
