// uClassVendaPassagemAberta: `TVendaPassagemAberta_v3`, an open-date ticket as the operator
// types it against a real trip: the line, stops, direction, agency, category, the agent and
// user, the ticket number and sale, the trip's dates, and the values the completion fills
// (operating company, RMD, the outward ticket of an outward-and-return sale, fare,
// discounts, taxes and totals). Clients send it as "uClassVendaPassagemAberta.
// TVendaPassagemAberta_v3" with the fields under these names, in this order.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

class TVendaPassagemAberta_v3 {
public:
    std::string Linha_Codigo;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    std::string Sentido;  // read as the code, written "Ida" or "Volta"
    std::string Agencia_Codigo;
    std::string Categoria_Codigo;
    std::string Funcionario_CodigoSAT;
    int32_t Usuario_Id = 0;
    int32_t Bilhete_Numero = 0;
    int32_t Venda_Id = 0;
    platform::TDateTime DataHoraViagem;
    platform::TDateTime DataVenda;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    bool TemExcesso = false;
    std::string EmpresaViajou_Codigo;
    std::string EmpresaViajou_NomeUsual;
    std::string NumeroRmd;
    std::string TipoRmd_Descricao;
    bool VendaCasada = false;
    int32_t Passagem_Id_Ida_VendaCasada = 0;
    double TarifaTela = 0;
    double DescontoRecurso = 0;
    double DescontoEfetivo = 0;
    double TaxaEmbarque = 0;
    double Seguro = 0;
    double Balsa = 0;
    double Pedagio = 0;
    double ICMS = 0;
    double Outros = 0;
    double TarifaLiquida = 0;
    double Total = 0;
    double DescontoAutorizado = 0;
    double DescontoLimite = 0;
    int32_t Desconto_Id = 0;
    platform::Currency TarifaReal;
    platform::Currency TarifaPromocional;
    platform::Currency DescontoValor;
    platform::Currency DescontoPercentagem;
    platform::Currency DescontoBeneficio;
    platform::Currency ValorTotalPago;
    std::string TarifaTipo;
    std::string DescontoMsgPassagem;
};

VELUMAR_TRANSFER(TVendaPassagemAberta_v3, "uClassVendaPassagemAberta", Linha_Codigo, Origem_Codigo, Destino_Codigo,
                 Embarque_Codigo, Desembarque_Codigo, Sentido, Agencia_Codigo, Categoria_Codigo,
                 Funcionario_CodigoSAT, Usuario_Id, Bilhete_Numero, Venda_Id, DataHoraViagem, DataVenda,
                 DataSaida, HoraSaida, TemExcesso, EmpresaViajou_Codigo, EmpresaViajou_NomeUsual, NumeroRmd,
                 TipoRmd_Descricao, VendaCasada, Passagem_Id_Ida_VendaCasada, TarifaTela, DescontoRecurso,
                 DescontoEfetivo, TaxaEmbarque, Seguro, Balsa, Pedagio, ICMS, Outros, TarifaLiquida, Total,
                 DescontoAutorizado, DescontoLimite, Desconto_Id, TarifaReal, TarifaPromocional, DescontoValor,
                 DescontoPercentagem, DescontoBeneficio, ValorTotalPago, TarifaTipo, DescontoMsgPassagem)
