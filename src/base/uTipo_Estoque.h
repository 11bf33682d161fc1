// uTipo (form stock): a pre-printed form's identity and state as a filter or answer of the
// form checks (TImpresso; the persistent form that travels with the sale parameters is
// TImpressoPersistent of uTipo_Sessao.h), and the filters of the stock-interval and
// shipment listings. Each flag of a filter has a companion "...Set" that is true when the
// flag is to be tested.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

class TImpresso {
public:
    int32_t Id = 0;
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    int32_t Bilhete_Numero = 0;
    int32_t ProdutoIndividual_Id = 0;
    std::string Produto_Codigo;
    int32_t Produto_NumeroInicial = 0;
    int32_t Produto_NumeroFinal = 0;
    bool ControlaEstoque = false;
    bool ExisteEstoque = false;
    std::string Seccionamento_Codigo;
    std::string Funcionario_CodigoSAT;
    std::string Tipo;
    std::string SubTipo;
    bool Informatizado = false;
    bool InformatizadoSet = false;
    bool Cancelado = false;
    bool CanceladoSet = false;
    bool Utilizado = false;
    bool UtilizadoSet = false;
    bool Destruido = false;
    bool DestruidoSet = false;
    bool EmTransito = false;
    bool EmTransitoSet = false;
    bool Extraviado = false;
    bool ExtraviadoSet = false;
};

VELUMAR_TRANSFER(TImpresso, "uTipo", Id, Empresa_Codigo, Modelo_Codigo, Serie_Codigo, Bilhete_Numero,
                 ProdutoIndividual_Id, Produto_Codigo, Produto_NumeroInicial, Produto_NumeroFinal, ControlaEstoque,
                 ExisteEstoque, Seccionamento_Codigo, Funcionario_CodigoSAT, Tipo, SubTipo, Informatizado,
                 InformatizadoSet, Cancelado, CanceladoSet, Utilizado, UtilizadoSet, Destruido, DestruidoSet,
                 EmTransito, EmTransitoSet, Extraviado, ExtraviadoSet)

// Filter of the stock-interval listing; Tipo "ctProduto" or "ctAgencia" groups the answer.
class TConsEstoqueIntervalo {
public:
    std::string Seccionamento_Codigo;
    std::string Funcionario_Codigo;
    std::string Produto_Codigo;
    bool Utilizado = false;
    bool UtilizadoSet = false;
    bool Cancelado = false;
    bool CanceladoSet = false;
    bool Destruido = false;
    bool DestruidoSet = false;
    bool EmTransito = false;
    bool EmTransitoSet = false;
    bool Extraviado = false;
    bool ExtraviadoSet = false;
    std::string Tipo;
};

VELUMAR_TRANSFER(TConsEstoqueIntervalo, "uTipo", Seccionamento_Codigo, Funcionario_Codigo, Produto_Codigo,
                 Utilizado, UtilizadoSet, Cancelado, CanceladoSet, Destruido, DestruidoSet, EmTransito,
                 EmTransitoSet, Extraviado, ExtraviadoSet, Tipo)

// Filter of the shipment listings: texts empty and integers -1 for no filter; the zero
// date for no bound.
class TRemessaEstoqueClass {
public:
    std::string Agencia_Codigo;
    std::string AgenteOrigem_Codigo;
    std::string AgenteDestino_Codigo;
    std::string Agencia_Origem_Codigo;
    std::string Agencia_Destino_Codigo;
    int32_t Confirmada = -1;
    int32_t Estornada = -1;
    int32_t Recebido = -1;
    platform::TDateTime DataRemessaInicial;
    platform::TDateTime DataRemessaFinal;
    platform::TDateTime DataRecInicial;
    platform::TDateTime DataRecFinal;
};

VELUMAR_TRANSFER(TRemessaEstoqueClass, "uTipo", Agencia_Codigo, AgenteOrigem_Codigo, AgenteDestino_Codigo,
                 Agencia_Origem_Codigo, Agencia_Destino_Codigo, Confirmada, Estornada, Recebido,
                 DataRemessaInicial, DataRemessaFinal, DataRecInicial, DataRecFinal)
