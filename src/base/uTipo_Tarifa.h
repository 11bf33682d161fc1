// uTipo_Tarifa: the objects of fare search, the fare pipeline, discounts, dynamic pricing,
// coupons, cashback and ticket types, plus the plain records the service object's fare
// look-ups answer with. Part of the shared-types unit uTipo ("uTipo.<Class>" on the wire,
// fields in declaration order). Where the system's code keeps a field private behind a
// property (TTarifaV1, TConsPrecificacaoV2, TCashBack, ...), the member has the property's
// name and the wire the field's name with its "F"; TTarifaAdicional and TTarifaClass keep
// their "F" names in code too. Nested objects are held by value, so they exist from
// construction and a caller's object put into a holder is copied, never freed with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/KaDesconto.h"
#include "base/uTipo_Base.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// The bare enumerator names are used directly as defaults further down, so a new value's name has
// to be unique in this scope. Several classes below also have a TipoTarifa that is a std::string;
// that text and this enum don't convert into each other by assignment.
VELUMAR_ENUM(TTipoTarifa, tpNormal, tpParcial)

// One additional fare item (id, description, amount).
class TTarifaAdicional {
public:
    // PreencherAdicionais copies this into AdicionalListaId, where 0 also fills the unused
    // entries. An item left at the default id therefore looks like an unused entry there.
    int32_t FId = 0;
    std::string FDescricao;
    // Held as Currency here and on the wire; it becomes a double when PreencherAdicionais copies
    // it into the look-up record.
    platform::Currency FValor;
};

// The plain macro is right here because the members already start with "F". The _F form, used for
// classes whose members have the property's name, puts an "F" in front itself and would give
// "FFId".
VELUMAR_TRANSFER(TTarifaAdicional, "uTipo", FId, FDescricao, FValor)

// The computed part of a fare: discounts applied, the fare to record, and the prices per
// occupancy level, seat space and category.
class TTarifaCalculadaV1 {
public:
    platform::Currency DescontoEfetivo;
    platform::Currency TarifaReal;
    // An amount. The member of the same name in TTarifaV2 is a TTarifaDescontoAutorizado, which
    // holds four codes and no amount.
    platform::Currency DescontoAutorizado;
    // TTarifaV2 has its own TarifaReferencial, TarifaPromocional, DescontoValor and
    // DescontoBeneficio beside the ones in its TarifaCalculada. They are separate values: writing
    // one leaves the other as it was, and Limpar resets the nested ones while the outer ones stay.
    platform::Currency TarifaReferencial;
    platform::Currency DescontoLimite;
    platform::Currency TarifaGravar;
    platform::Currency DescontoRecurso;
    platform::Currency DescontoValor;
    platform::Currency DescontoPercentual;
    // Text, and separate from the TipoTarifa enum of the TTarifaV2 that holds this object; setting
    // one doesn't change the other.
    std::string TarifaTipo;
    platform::Currency TarifaPromocional;
    std::string RecursoTipo;
    std::string DescontoMsgPassagem;
    platform::Currency DescontoBeneficio;
    // From here to the end come fourteen prices that TConsPrecificacaoV2 has too, under the same
    // names and with the same type. Copy them by name, since that class puts three other fields
    // before the category prices.
    platform::Currency PrecoApMinimo;
    platform::Currency PrecoApMedio;
    platform::Currency PrecoApOtimo;
    platform::Currency PrecoApBom;
    platform::Currency PrecoEspacoMulher;
    platform::Currency PrecoEspacoConfort;
    platform::Currency PrecoEspacoEconomico;
    platform::Currency PrecoEspacoPanoramico;
    platform::Currency PrecoApNenhum;
    platform::Currency PrecoEspacoNenhum;
    platform::Currency PrecoCategoriaLeitoConjugado;
    platform::Currency PrecoCategoriaExecutivo;
    platform::Currency PrecoCategoriaLeito;
    platform::Currency PrecoCategoriaConvencional;
};

// The list follows the declaration order above, because that order is the wire's. A new member
// needs its name here at the matching place; one that isn't listed is not carried, and one
// inserted in the middle moves the fields after it.
VELUMAR_TRANSFER_F(TTarifaCalculadaV1, "uTipo", DescontoEfetivo, TarifaReal, DescontoAutorizado,
                   TarifaReferencial, DescontoLimite, TarifaGravar, DescontoRecurso, DescontoValor,
                   DescontoPercentual, TarifaTipo, TarifaPromocional, RecursoTipo,
                   DescontoMsgPassagem, DescontoBeneficio, PrecoApMinimo, PrecoApMedio,
                   PrecoApOtimo, PrecoApBom, PrecoEspacoMulher, PrecoEspacoConfort,
                   PrecoEspacoEconomico, PrecoEspacoPanoramico, PrecoApNenhum, PrecoEspacoNenhum,
                   PrecoCategoriaLeitoConjugado, PrecoCategoriaExecutivo, PrecoCategoriaLeito,
                   PrecoCategoriaConvencional)

class TTarifaDescontoAutorizado {
public:
    // The four codes are text, so leading zeros survive: "007" stays "007" and is not equal to
    // "7". A fresh object has all four empty, which is the state the Limpar methods return to.
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    std::string Bilhete_Codigo;
};

VELUMAR_TRANSFER(TTarifaDescontoAutorizado, "uTipo", Empresa_Codigo, Modelo_Codigo, Serie_Codigo,
                 Bilhete_Codigo)

class TDesctoEfetivo {
public:
    // Text, not the TTipoTarifa enum. The five members of this class also occur flattened, in the
    // same order, as the Descto_ fields of TTarifaDesconto and TTarifaDesconto_v2 and the FDescto_
    // fields of TTarifaClass; nothing here keeps the flat and nested values in step.
    std::string TipoTarifa;
    platform::Currency Percentagem;
    platform::Currency ValorTarifa;
    platform::Currency ValorLiquido;
    platform::Currency ValorCheio;
};

VELUMAR_TRANSFER(TDesctoEfetivo, "uTipo", TipoTarifa, Percentagem, ValorTarifa, ValorLiquido,
                 ValorCheio)

class TDesctoProgressivo {
public:
    platform::Currency Tarifa;
    platform::Currency DescRecurso;
    // An amount that sits beside the similarly named DesctoEfetivo, which is a whole object with
    // its own percentage and values.
    platform::Currency DescEfetivo;
    // Held by value, so assigning a fresh TDesctoProgressivo, as Limpar does, resets this inner
    // object in the same step. It also means TDesctoEfetivo has to be defined above this class.
    TDesctoEfetivo DesctoEfetivo;
};

VELUMAR_TRANSFER(TDesctoProgressivo, "uTipo", Tarifa, DescRecurso, DescEfetivo, DesctoEfetivo)

class TDesctoProgressivo_v2 {
public:
    platform::Currency Tarifa;
    // This field and the next stand between Tarifa and DescRecurso, so the field order differs
    // from TDesctoProgressivo from the second field on. The two classes are unrelated types, and
    // moving values between them takes a copy field by field.
    platform::Currency TarifaReal;
    platform::Currency TarifaPromocional;
    platform::Currency DescRecurso;
    platform::Currency DescEfetivo;
    // Exists in this variant and not in TDesctoProgressivo. It is a third value beside DescEfetivo
    // and the DesctoEfetivo object, so check which of the three is meant before reading one.
    platform::Currency DesctoEfetivoValor;
    TDesctoEfetivo DesctoEfetivo;
};

// Every field is listed again because this class does not derive from TDesctoProgressivo. A field
// added to one of them does not reach the other.
VELUMAR_TRANSFER(TDesctoProgressivo_v2, "uTipo", Tarifa, TarifaReal, TarifaPromocional, DescRecurso,
                 DescEfetivo, DesctoEfetivoValor, DesctoEfetivo)

// One fare computation of the fare pipeline, both request and answer. TTarifaV1 is the
// pipeline's own; TTarifaV2 (the older client method's) lacks its last three fields, so
// TTarifaV1 derives from it and the shared fields are declared once.
class TTarifaV2 {
public:
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    std::string Linha_Codigo;
    std::string Destino_Codigo;
    std::string Origem_Codigo;
    platform::TDateTime DataOperacao;
    bool BuscarLinhaEstadual = false;
    bool BuscarTarifaAdicional = false;
    std::string Categoria_Codigo;
    // A slot in this list can be empty when the list was read from JSON, so code that walks it has
    // to test each item before using it, as PreencherAdicionais does. Limpar empties the list but
    // leaves BuscarTarifaAdicional and the Adicional amount as they are.
    platform::rpc::ObjectList<TTarifaAdicional> AdicionalLista;
    platform::Currency DescontoRecurso;
    platform::Currency TarifaAntesRecurso;
    platform::Currency TaxaEmbarque;
    std::string LinhaTarifa;
    platform::Currency Seguro;
    platform::Currency Pedagio;
    platform::Currency KmTotal;
    platform::Currency TarifaCalc;
    // Limpar does not touch this or the other plain values of the class. A caller that reuses an
    // object for a second computation has to reset amounts, codes and flags itself, or start from
    // a new object.
    platform::Currency Tarifa;
    platform::Currency Balsa;
    platform::Currency Adicional;
    std::string TipoRecurso;
    platform::Currency TarifaReferencial;
    // Stays through Limpar, as do ErroCodigo and eMostrarMsgErro, so an error text from an earlier
    // computation is still there in a reused object until it is overwritten.
    std::string MsgErro;
    std::string ErroCodigo;
    platform::Currency KmRecurso;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    std::string Agencia_Codigo;
    int32_t Agencia_Id = 0;
    int32_t Linha_Id = 0;
    int32_t Horario_Id = 0;
    // Starts as tpNormal, so a request that never sets it asks for the normal type. tpParcial has
    // to be chosen explicitly.
    TTipoTarifa TipoTarifa = tpNormal;
    int32_t Viagem_Id = 0;
    platform::Currency TarifaPrecificada;
    std::string TipoAproveitamento;
    // The departure is split: the day is here and the time of day in HoraSaida. Code that needs
    // the exact moment has to read both.
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;   // time
    platform::TDateTime HoraViagem;  // time
    std::string Horario_Sentido;
    int32_t Poltrona = 0;
    // Held by value, so later changes to the caller's session do not show here. After Limpar the
    // holder has a blank session, and the caller has to assign its own again before reusing the
    // object for work that needs one.
    TSessao Sessao;
    // A complete rule object, not an amount; the amount with the similar name is
    // TarifaCalculada.DescontoEfetivo. Limpar puts a blank rule here.
    TKaDescontoRegra Efetivo;
    // Limpar resets the DescontoProgressivo object below but not this flag, so after it the flag
    // can still be true beside a blank object. Set the two together.
    bool eDescontoProgressivo = false;
    TDesctoProgressivo DescontoProgressivo;
    // Text, unlike PoltronaPercentagem further down, which is a Currency.
    std::string DescontoPoltrona;
    std::string TarifaPromocionalMsgVigencia;
    platform::Currency TarifaPromocional;
    platform::Currency TarifaMax;
    platform::Currency PoltronaPercentagem;
    platform::Currency TarifaPagar;
    platform::Currency TarifaMaiorPreco;
    platform::Currency TarifaMenorPreco;
    bool ePrecificacao = false;
    bool eVendaCasada = false;
    bool eExclusivoConexao = false;
    platform::Currency DescontoPercentagem;
    platform::Currency DescontoBeneficio;
    platform::Currency DescontoValor;
    // The benefit and promotion flags from here on are independent bools. The class lets several
    // be true at once and does not enforce that one excludes another.
    bool eTarifaPromocional = false;
    bool eAcaoPromocional = false;
    bool eIdosoParcial = false;
    bool ePasseDeficienteParcial = false;
    bool eMelhorIdade = false;
    bool eJovemParcial = false;
    bool eEstudanteParcial = false;
    bool ePasseDeficiente = false;
    bool eCalcularBeneficios = false;
    int32_t AcaoPromocional_Id = 0;
    // The computed results are a nested object, so Limpar can drop them in one assignment. A field
    // added to TTarifaCalculadaV1 is reset without any change to Limpar.
    TTarifaCalculadaV1 TarifaCalculada;
    bool eIdosoConexaoEstadual = false;
    bool eMostrarMsgErro = false;
    bool eConexao = false;
    // The four connection codes stand in the order Desembarque, Destino, Origem, Embarque, while
    // TTarifaDesconto has Origem, Destino, Embarque, Desembarque. All are strings, so a positional
    // copy would compile and mix them up; copy by name.
    std::string Conexao_Desembarque;
    std::string Conexao_Destino;
    std::string Conexao_Origem;
    std::string Conexao_Embarque;
    // Holds the four identifying codes, not a value. The authorised amount is in TarifaCalculada,
    // under the same name.
    TTarifaDescontoAutorizado DescontoAutorizado;
    // The Lista members of type std::string, here and below, each hold a whole list in one text.
    // This class does not split or check them, and Limpar leaves them, unlike AdicionalLista,
    // which is a real object list and is cleared.
    std::string ListaTarifaPoltrona;
    std::string ListaTarifaCategoria;
    int32_t MenorPoltrona = 0;
    platform::Currency TarifaItinerario;
    std::string MemoriaDeCalculo;
    bool eMemoriaDeCalculo = false;
    platform::Currency TarifaPraticada;
    // 0 until an id is set. ListaIdPrecificacao, at the end of the class, is a separate text and
    // does not follow this value.
    int32_t Precificacao_Id = 0;
    std::string ListaAcrescimoDescontoPoltronaPrecificacao;
    // The ten ListaPreco texts match the ten PrecoAp and PrecoEspaco amounts of TTarifaCalculadaV1
    // by name, though not in order. The four PrecoCategoria amounts have no such text.
    std::string ListaPrecoEspacoNenhum;
    std::string ListaPrecoEspacoPanoramico;
    std::string ListaPrecoEspacoConfort;
    std::string ListaPrecoEspacoEconomico;
    std::string ListaPrecoEspacoMulher;
    std::string ListaPrecoApOtimo;
    std::string ListaPrecoApBom;
    std::string ListaPrecoApMedio;
    std::string ListaPrecoApMinimo;
    std::string ListaPrecoApNenhum;
    std::string ListaTarifaPrecificada;
    // Andar2 is declared before Andar1, and the transfer list keeps that order. Swapping them into
    // numeric order would change the order on the wire.
    std::string ListaPoltronasAndar2;
    std::string ListaPoltronasAndar1;
    int32_t iAndar = 0;
    // Last shared field. TTarifaV1's own three fields come after it, so a field appended here
    // lands between this one and those three in TTarifaV1.
    std::string ListaIdPrecificacao;

    // Empties the nested objects (session, effective rule, progressive discount, computed
    // part, authorised discount) and the additional-item list.
    void Limpar();
};

// The _F form puts an "F" before each name exactly as it is written, lower-case prefix included:
// Tarifa travels as FTarifa and eConexao as FeConexao. Renaming a member therefore renames its
// wire field. A new nested object needs both a place in this list and, if it should be emptied, a
// line in Limpar.
VELUMAR_TRANSFER_F(
    TTarifaV2, "uTipo", Embarque_Codigo, Desembarque_Codigo, Linha_Codigo, Destino_Codigo,
    Origem_Codigo, DataOperacao, BuscarLinhaEstadual, BuscarTarifaAdicional, Categoria_Codigo,
    AdicionalLista, DescontoRecurso, TarifaAntesRecurso, TaxaEmbarque, LinhaTarifa, Seguro, Pedagio,
    KmTotal, TarifaCalc, Tarifa, Balsa, Adicional, TipoRecurso, TarifaReferencial, MsgErro,
    ErroCodigo, KmRecurso, DataVenda, DataViagem, Agencia_Codigo, Agencia_Id, Linha_Id, Horario_Id,
    TipoTarifa, Viagem_Id, TarifaPrecificada, TipoAproveitamento, DataSaida, HoraSaida, HoraViagem,
    Horario_Sentido, Poltrona, Sessao, Efetivo, eDescontoProgressivo, DescontoProgressivo,
    DescontoPoltrona, TarifaPromocionalMsgVigencia, TarifaPromocional, TarifaMax,
    PoltronaPercentagem, TarifaPagar, TarifaMaiorPreco, TarifaMenorPreco, ePrecificacao,
    eVendaCasada, eExclusivoConexao, DescontoPercentagem, DescontoBeneficio, DescontoValor,
    eTarifaPromocional, eAcaoPromocional, eIdosoParcial, ePasseDeficienteParcial, eMelhorIdade,
    eJovemParcial, eEstudanteParcial, ePasseDeficiente, eCalcularBeneficios, AcaoPromocional_Id,
    TarifaCalculada, eIdosoConexaoEstadual, eMostrarMsgErro, eConexao, Conexao_Desembarque,
    Conexao_Destino, Conexao_Origem, Conexao_Embarque, DescontoAutorizado, ListaTarifaPoltrona,
    ListaTarifaCategoria, MenorPoltrona, TarifaItinerario, MemoriaDeCalculo, eMemoriaDeCalculo,
    TarifaPraticada, Precificacao_Id, ListaAcrescimoDescontoPoltronaPrecificacao,
    ListaPrecoEspacoNenhum, ListaPrecoEspacoPanoramico, ListaPrecoEspacoConfort,
    ListaPrecoEspacoEconomico, ListaPrecoEspacoMulher, ListaPrecoApOtimo, ListaPrecoApBom,
    ListaPrecoApMedio, ListaPrecoApMinimo, ListaPrecoApNenhum, ListaTarifaPrecificada,
    ListaPoltronasAndar2, ListaPoltronasAndar1, iAndar, ListaIdPrecificacao)

class TTarifaV1 : public TTarifaV2 {
public:
    // This field and the two after it belong to TTarifaV1 alone. The inherited Limpar is not
    // virtual and knows only the base's members, so all three keep their values through it.
    bool ePrecificacaoZozidIdoz = false;
    std::string ListaPoltrona;
    bool eDescontoConexao = false;
};

// Names the base class, so the inherited fields are not repeated here. A field added to
// TTarifaV2's list changes what both classes carry, while one added here affects TTarifaV1 alone.
VELUMAR_TRANSFER_DERIVED_F(TTarifaV1, TTarifaV2, "uTipo", ePrecificacaoZozidIdoz, ListaPoltrona,
                           eDescontoConexao)

// The classic fare search: the SQL texts of its look-ups (FCallTarifa, FSelect...), the
// route keys, the fare parts and the discount applied.
class TTarifaClass {
public:
    // The class has no methods: it neither builds nor runs these texts. They start empty and hold
    // whatever the code using the object puts in them.
    std::string FCallTarifa;
    std::string FSelectTarifa;
    std::string FSelectAdicional;
    std::string FSelectTipoVeiculo;
    std::string FSelectCategoria;
    std::string FLinha;
    std::string FOrigem;
    std::string FDestino;
    std::string FEmbarque;
    std::string FDesembarque;
    std::string FCategoria;
    // An integer, unlike the route and category keys around it, which are text; 0 until set.
    int32_t FTipoVeiculo = 0;
    platform::TDateTime FDataOperacao;
    platform::TDateTime FDataOperacao_Local;
    platform::TDateTime FDataViagem;
    // Day and time of departure are separate members, so changing the departure means setting both
    // this and FHoraSaida.
    platform::TDateTime FDataSaida;  // date
    platform::TDateTime FHoraSaida;  // time
    std::string FSentido;
    std::string FAgencia;
    int32_t FFuncionario = 0;
    bool FBuscarLinhaEstadual = false;
    bool FBuscarAdicionalLista = false;
    platform::Currency FTarifaCalc;
    platform::Currency FTarifa;
    platform::Currency FSeguro;
    platform::Currency FTaxaEmbarque;
    platform::Currency FAdicional;
    platform::Currency FPedagio;
    platform::Currency FBalsa;
    // This class has no Limpar. Code that fills the same object twice has to clear this list
    // itself, or the items of the first search stay in front of the new ones.
    platform::rpc::ObjectList<TTarifaAdicional> FAdicionalLista;
    platform::Currency FDescontoRecurso;
    platform::Currency FKmTotal;
    platform::Currency FKmRecurso;
    std::string FLinhaTarifa;
    std::string FMsgErro;
    // This and the four fields after it are the flat form of TDesctoEfetivo, in the same order.
    // They are filled one by one, since there is no nested object here to assign.
    std::string FDescto_TipoTarifa;
    platform::Currency FDescto_Percentagem;
    platform::Currency FDescto_ValorTarifa;
    platform::Currency FDescto_ValorLiquido;
    platform::Currency FDescto_ValorCheio;
    platform::Currency FRecibo_DesctoEfetivo;
};

// Uses the plain macro, because the "F" is already part of each member name and must not be added
// twice.
VELUMAR_TRANSFER(TTarifaClass, "uTipo", FCallTarifa, FSelectTarifa, FSelectAdicional,
                 FSelectTipoVeiculo, FSelectCategoria, FLinha, FOrigem, FDestino, FEmbarque,
                 FDesembarque, FCategoria, FTipoVeiculo, FDataOperacao, FDataOperacao_Local,
                 FDataViagem, FDataSaida, FHoraSaida, FSentido, FAgencia, FFuncionario,
                 FBuscarLinhaEstadual, FBuscarAdicionalLista, FTarifaCalc, FTarifa, FSeguro,
                 FTaxaEmbarque, FAdicional, FPedagio, FBalsa, FAdicionalLista, FDescontoRecurso,
                 FKmTotal, FKmRecurso, FLinhaTarifa, FMsgErro, FDescto_TipoTarifa,
                 FDescto_Percentagem, FDescto_ValorTarifa, FDescto_ValorLiquido, FDescto_ValorCheio,
                 FRecibo_DesctoEfetivo)

// The discount search: Tipos names the kinds of discount searched ("dtEfetivo", ...);
// Autorizado is the authorised discount value.
class TDescontoBusca {
public:
    std::string Tipos;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    std::string Linha_Codigo;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    std::string Horario_Sentido;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    std::string Agencia_Codigo;
    // Separate from TipoVeiculo near the end of the class. Both are integers that start at 0, and
    // filling one does not fill the other.
    int32_t TipoVeiculo_Id = 0;
    int32_t Funcionario_Id = 0;
    int32_t Viagem_Id = 0;
    int32_t Poltrona = 0;
    platform::Currency Tarifa;
    TKaDescontoBilhete Bilhete;
    // Efetivo and Limite have the same type, so the compiler will not notice if they are swapped.
    // Each is its own copy, and a change to one leaves the other alone.
    TKaDescontoRegra Efetivo;
    TKaDescontoRegra Limite;
    // A single amount, whereas DescontoAutorizado in the classes that hold a TDescontoBusca is an
    // object of codes.
    platform::Currency Autorizado;
    int32_t TipoVeiculo = 0;
    bool VendaCasada = false;
    std::string TipoAproveitamento;
    bool ExclusivoConexao = false;
};

// Plain macro, so the wire uses the member names without an "F". The three nested objects travel
// inside this one, at their place in the list.
VELUMAR_TRANSFER(TDescontoBusca, "uTipo", Tipos, DataVenda, DataViagem, Linha_Codigo, DataSaida,
                 HoraSaida, Horario_Sentido, Origem_Codigo, Destino_Codigo, Embarque_Codigo,
                 Desembarque_Codigo, Agencia_Codigo, TipoVeiculo_Id, Funcionario_Id, Viagem_Id,
                 Poltrona, Tarifa, Bilhete, Efetivo, Limite, Autorizado, TipoVeiculo, VendaCasada,
                 TipoAproveitamento, ExclusivoConexao)

class TTarifaDesconto {
public:
    TTarifaDescontoAutorizado DescontoAutorizado;
    // Carries its own route codes, dates, agency and fare, which the enclosing class declares
    // again under the same names. Setting the outer Linha_Codigo does not set
    // DescontoBusca.Linha_Codigo. Limpar empties this object and leaves the outer fields, so fill
    // it again after Limpar.
    TDescontoBusca DescontoBusca;
    TDesctoProgressivo DescontoProgressivo;
    std::string Linha_Codigo;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    std::string Categoria_Codigo;
    std::string Agencia_Codigo;
    int32_t Funcionario_Id = 0;
    std::string Horario_Sentido;
    platform::TDateTime DataViagem;
    int32_t TipoVeiculo_Id = 0;
    platform::TDateTime DataVenda;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    bool BuscarLinhaEstadual = false;
    bool BuscarLinhaFederal = false;
    // Whether the additional items are wanted, not whether there are any. Limpar clears
    // AdicionalLista and leaves this as it was. The same kind of flag is called
    // BuscarTarifaAdicional in TTarifaV2.
    bool BuscarAdicionalLista = false;
    bool MarcacaoIdosoParcial = false;
    bool MelhorIdade = false;
    // A bool here, where TTarifaV2 uses the TTipoTarifa enum, so passing the value between the two
    // classes needs a conversion: true for tpParcial, false for tpNormal.
    bool TarifaParcial = false;
    platform::Currency TarifaCalc;
    platform::Currency Tarifa;
    platform::Currency TarifaReferencial;
    platform::Currency Seguro;
    platform::Currency TaxaEmbarque;
    platform::Currency Adicional;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    // Can hold empty slots after reading from JSON. PreencherAdicionais skips them and takes at
    // most eleven items, so a longer list is complete here but not in the look-up record.
    platform::rpc::ObjectList<TTarifaAdicional> AdicionalLista;
    platform::Currency DescontoRecurso;
    platform::Currency KmTotal;
    platform::Currency KmRecurso;
    std::string LinhaTarifa;
    std::string MsgErro;
    // Separate from MsgErro: a text can be present while this is false. Limpar resets neither of
    // them.
    bool MostrarMsgErro = false;
    // The Descto_ fields repeat the content of DescontoProgressivo.DesctoEfetivo in flat form.
    // Limpar resets the nested object and not these, so the two can differ afterwards.
    std::string Descto_TipoTarifa;
    platform::Currency Descto_Percentagem;
    platform::Currency Descto_ValorTarifa;
    platform::Currency Descto_ValorLiquido;
    platform::Currency Descto_ValorCheio;
    platform::Currency Recibo_DesctoEfetivo;
    // Independent of the four Conexao_ codes below. Nothing in the class sets it when a code is
    // filled in, or empties the codes when it goes back to false.
    bool TemConexao = false;
    std::string Conexao_Origem;
    std::string Conexao_Destino;
    std::string Conexao_Embarque;
    std::string Conexao_Desembarque;
    bool Conexao_Exclusivo = false;

    // Empties the nested objects and the additional-item list.
    void Limpar();
};

// The three nested objects come first on the wire, as they are declared. Keep this list and the
// class in step when adding a field, and leave TTarifaDesconto_v2 with its own list, since the two
// do not share fields.
VELUMAR_TRANSFER(TTarifaDesconto, "uTipo", DescontoAutorizado, DescontoBusca, DescontoProgressivo,
                 Linha_Codigo, Origem_Codigo, Destino_Codigo, Embarque_Codigo, Desembarque_Codigo,
                 Categoria_Codigo, Agencia_Codigo, Funcionario_Id, Horario_Sentido, DataViagem,
                 TipoVeiculo_Id, DataVenda, DataSaida, HoraSaida, BuscarLinhaEstadual,
                 BuscarLinhaFederal, BuscarAdicionalLista, MarcacaoIdosoParcial, MelhorIdade,
                 TarifaParcial, TarifaCalc, Tarifa, TarifaReferencial, Seguro, TaxaEmbarque,
                 Adicional, Pedagio, Balsa, AdicionalLista, DescontoRecurso, KmTotal, KmRecurso,
                 LinhaTarifa, MsgErro, MostrarMsgErro, Descto_TipoTarifa, Descto_Percentagem,
                 Descto_ValorTarifa, Descto_ValorLiquido, Descto_ValorCheio, Recibo_DesctoEfetivo,
                 TemConexao, Conexao_Origem, Conexao_Destino, Conexao_Embarque, Conexao_Desembarque,
                 Conexao_Exclusivo)

class TTarifaDesconto_v2 {
public:
    TTarifaDescontoAutorizado DescontoAutorizado;
    TDescontoBusca DescontoBusca;
    // The _v2 type, the one nested object that differs from TTarifaDesconto. That is why Limpar is
    // written out for each class: the fresh object assigned here must be a TDesctoProgressivo_v2.
    TDesctoProgressivo_v2 DescontoProgressivo;
    std::string Linha_Codigo;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    std::string Categoria_Codigo;
    std::string Agencia_Codigo;
    int32_t Funcionario_Id = 0;
    std::string Horario_Sentido;
    platform::TDateTime DataViagem;
    int32_t TipoVeiculo_Id = 0;
    platform::TDateTime DataVenda;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    bool BuscarLinhaEstadual = false;
    bool BuscarLinhaFederal = false;
    bool BuscarAdicionalLista = false;
    bool MarcacaoIdosoParcial = false;
    bool MelhorIdade = false;
    bool TarifaParcial = false;
    // Stands before TarifaCalc and Tarifa here, but after them in TTarifaDesconto. All three are
    // Currency, so a copy by position would put the reference fare into TarifaCalc without any
    // compile error.
    platform::Currency TarifaReferencial;
    platform::Currency TarifaCalc;
    platform::Currency Tarifa;
    platform::Currency Seguro;
    platform::Currency TaxaEmbarque;
    platform::Currency Adicional;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::rpc::ObjectList<TTarifaAdicional> AdicionalLista;
    platform::Currency DescontoRecurso;
    platform::Currency KmTotal;
    platform::Currency KmRecurso;
    // Not in TTarifaDesconto; it sits between KmRecurso and LinhaTarifa, so the fields after it
    // are shifted by one against the older class.
    std::string TipoRecurso;
    std::string LinhaTarifa;
    std::string MsgErro;
    bool MostrarMsgErro = false;
    std::string Descto_TipoTarifa;
    platform::Currency Descto_Percentagem;
    platform::Currency Descto_ValorTarifa;
    platform::Currency Descto_ValorLiquido;
    platform::Currency Descto_ValorCheio;
    platform::Currency Recibo_DesctoEfetivo;
    bool TemConexao = false;
    std::string Conexao_Origem;
    std::string Conexao_Destino;
    std::string Conexao_Embarque;
    std::string Conexao_Desembarque;
    bool Conexao_Exclusivo = false;
    // From here to the end are eight fields that TTarifaDesconto does not have. Limpar leaves all
    // of them, so a reused object still has the previous result's amounts and message until they
    // are overwritten.
    platform::Currency TarifaReal;
    platform::Currency TarifaPromocional;
    // Text, and a different member from Descto_TipoTarifa above; each has to be set on its own.
    std::string TipoTarifa;
    platform::Currency DescontoValor;
    // The amount as a plain field. DescontoProgressivo.DescEfetivo and
    // DescontoProgressivo.DesctoEfetivoValor are further amounts with similar names inside the
    // nested object, and Limpar resets those but not this one.
    platform::Currency DescontoEfetivo;
    platform::Currency DescontoPercentagem;
    std::string DescontoMsgPassagem;
    platform::Currency DescontoBeneficio;

    // Empties the nested objects and the additional-item list.
    void Limpar();
};

// Carries a different type name from TTarifaDesconto and a different field order, so an object of
// one class cannot stand in for the other on the wire.
VELUMAR_TRANSFER(TTarifaDesconto_v2, "uTipo", DescontoAutorizado, DescontoBusca,
                 DescontoProgressivo, Linha_Codigo, Origem_Codigo, Destino_Codigo, Embarque_Codigo,
                 Desembarque_Codigo, Categoria_Codigo, Agencia_Codigo, Funcionario_Id,
                 Horario_Sentido, DataViagem, TipoVeiculo_Id, DataVenda, DataSaida, HoraSaida,
                 BuscarLinhaEstadual, BuscarLinhaFederal, BuscarAdicionalLista,
                 MarcacaoIdosoParcial, MelhorIdade, TarifaParcial, TarifaReferencial, TarifaCalc,
                 Tarifa, Seguro, TaxaEmbarque, Adicional, Pedagio, Balsa, AdicionalLista,
                 DescontoRecurso, KmTotal, KmRecurso, TipoRecurso, LinhaTarifa, MsgErro,
                 MostrarMsgErro, Descto_TipoTarifa, Descto_Percentagem, Descto_ValorTarifa,
                 Descto_ValorLiquido, Descto_ValorCheio, Recibo_DesctoEfetivo, TemConexao,
                 Conexao_Origem, Conexao_Destino, Conexao_Embarque, Conexao_Desembarque,
                 Conexao_Exclusivo, TarifaReal, TarifaPromocional, TipoTarifa, DescontoValor,
                 DescontoEfetivo, DescontoPercentagem, DescontoMsgPassagem, DescontoBeneficio)

// The question and answer between the pricing module and the outside pricing service's
// module.
class TConsPrecificacaoV2 {
public:
    // VendaData and ViagemData exist beside DataVenda and DataViagem below, and each is a wire
    // field of its own (FVendaData, FDataVenda). Setting one pair does not set the other.
    platform::TDateTime VendaData;
    platform::TDateTime ViagemData;
    int32_t Horario_Id = 0;
    int32_t Linha_Id = 0;
    int32_t Agencia_Id = 0;
    std::string Embarque_Codigo;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    int32_t Viagem_Id = 0;
    platform::Currency TarifaBase;
    // The enum, as in TTarifaV2, so it can be assigned from there without conversion.
    TTipoTarifa TipoTarifa = tpNormal;
    std::string Desembarque_Codigo;
    std::string Destino_Codigo;
    int32_t TipoVeiculo_Id = 0;
    std::string Origem_Codigo;
    platform::Currency TarifaPrecificada;
    // Question and answer share this object and it has no Limpar, so prices from an earlier answer
    // remain until overwritten. Use a new object for each question, or reset the prices first.
    platform::Currency PrecoApMinimo;
    platform::Currency PrecoApMedio;
    platform::Currency PrecoApOtimo;
    platform::Currency PrecoApBom;
    platform::Currency PrecoEspacoMulher;
    platform::Currency PrecoEspacoConfort;
    platform::Currency PrecoEspacoEconomico;
    platform::Currency PrecoEspacoPanoramico;
    platform::Currency PrecoApNenhum;
    platform::Currency PrecoEspacoNenhum;
    std::string MemoriaDeCalculo;
    int32_t Precificacao_Id = 0;
    bool TemDescontoPoltrona = false;
    // The category prices are apart from the other prices, behind the calculation text, the id and
    // a flag. TTarifaCalculadaV1 has all fourteen in one run.
    platform::Currency PrecoCategoriaLeitoConjugado;
    platform::Currency PrecoCategoriaExecutivo;
    platform::Currency PrecoCategoriaLeito;
    platform::Currency PrecoCategoriaConvencional;
    int32_t Funcionario_Id = 0;
    bool RegraPoltrona = false;
    bool RegraAproveitamento = false;
};

// With the _F form, TarifaBase travels as FTarifaBase. VendaData and DataVenda are both listed and
// must both stay, each at its own place.
VELUMAR_TRANSFER_F(TConsPrecificacaoV2, "uTipo", VendaData, ViagemData, Horario_Id, Linha_Id,
                   Agencia_Id, Embarque_Codigo, DataVenda, DataViagem, Viagem_Id, TarifaBase,
                   TipoTarifa, Desembarque_Codigo, Destino_Codigo, TipoVeiculo_Id, Origem_Codigo,
                   TarifaPrecificada, PrecoApMinimo, PrecoApMedio, PrecoApOtimo, PrecoApBom,
                   PrecoEspacoMulher, PrecoEspacoConfort, PrecoEspacoEconomico,
                   PrecoEspacoPanoramico, PrecoApNenhum, PrecoEspacoNenhum, MemoriaDeCalculo,
                   Precificacao_Id, TemDescontoPoltrona, PrecoCategoriaLeitoConjugado,
                   PrecoCategoriaExecutivo, PrecoCategoriaLeito, PrecoCategoriaConvencional,
                   Funcionario_Id, RegraPoltrona, RegraAproveitamento)

class TCupomDesconto {
public:
    int32_t Id = 0;
    // An integer here, while Emissor in TCashBack is text.
    int32_t Emissor = 0;
    std::string Agencia_Emitente;
    int32_t Seccionamento_Id = 0;
    int32_t Pessoa_Id = 0;
    int32_t Usuario_Id = 0;
    std::string Agente_Emitente;
    // An integer code, where Tipo in the cashback classes is text; values cannot be passed between
    // them directly.
    int32_t Tipo = 0;
    int32_t Passagem_Id = 0;
    // Kept as text because a CPF has eleven digits and may begin with 0. As a number it would lose
    // that zero, and many values would not fit in an int32_t, whose largest value has ten digits.
    std::string Passageiro_CPF;
    std::string Passageiro_Nome;
    std::string CupomDesconto;
    // Whole percent only: 12.5 stored here becomes 12. The percentages of the cashback classes are
    // Currency and keep their fraction.
    int32_t Percentagem = 0;
    platform::Currency DescontoMaximoPermitido;
    std::string Observacao;
    // The class does not compare the two validity dates with each other or with today. That check,
    // including whether the last day still counts, belongs to the code that accepts the coupon.
    platform::TDateTime DataVigenciaInicial;
    platform::TDateTime DataVigenciaFinal;
    platform::TDateTime DataHoraRegistro;
    bool SomenteUnicaCompra = false;
    bool Confirmado = false;
};

VELUMAR_TRANSFER(TCupomDesconto, "uTipo", Id, Emissor, Agencia_Emitente, Seccionamento_Id,
                 Pessoa_Id, Usuario_Id, Agente_Emitente, Tipo, Passagem_Id, Passageiro_CPF,
                 Passageiro_Nome, CupomDesconto, Percentagem, DescontoMaximoPermitido, Observacao,
                 DataVigenciaInicial, DataVigenciaFinal, DataHoraRegistro, SomenteUnicaCompra,
                 Confirmado)

class TConsCashBak {
public:
    // The same search keys as in TDescontoBusca, by name and type, so they can be copied one to
    // one; Categoria_Codigo at the end has no counterpart there.
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    std::string Linha_Codigo;
    platform::TDateTime DataSaida;
    platform::TDateTime HoraSaida;
    std::string Horario_Sentido;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
    std::string Agencia_Codigo;
    int32_t TipoVeiculo_Id = 0;
    std::string Categoria_Codigo;
};

// The class name is part of the wire name, "uTipo.TConsCashBak". Correcting its spelling in code
// would also change the name the other side has to recognise.
VELUMAR_TRANSFER(TConsCashBak, "uTipo", DataVenda, DataViagem, Linha_Codigo, DataSaida, HoraSaida,
                 Horario_Sentido, Origem_Codigo, Destino_Codigo, Embarque_Codigo,
                 Desembarque_Codigo, Agencia_Codigo, TipoVeiculo_Id, Categoria_Codigo)

// A cashback rule.
class TCashBack {
public:
    std::string Emissor;
    // Both an amount and a Percentagem exist in a rule, and nothing here stops both from being
    // filled. Which one applies is left to the code that uses the rule.
    platform::Currency Valor;
    int32_t Precedencia = 0;
    std::string Descricao;
    int32_t Id = 0;
    bool AplicarSobreDescontos = false;
    std::string Tipo;
    platform::Currency Percentagem;
};

// Uses the _F form, so Id travels as FId, while TGerarCashback below sends its names unchanged.
VELUMAR_TRANSFER_F(TCashBack, "uTipo", Emissor, Valor, Precedencia, Descricao, Id,
                   AplicarSobreDescontos, Tipo, Percentagem)

class TGerarCashback {
public:
    // All the ids start at 0, so an unset link reads as 0 and not as an error. Check for 0 before
    // using one as a key.
    int32_t CarteiraDigital_Id = 0;
    int32_t Usuario_Id = 0;
    int32_t Seccionamento_Id = 0;
    int32_t VendaPagamento_Id = 0;
    int32_t Cashback_Id = 0;
    int32_t Passagem_Id = 0;
    int32_t Referencia_Id = 0;
    std::string Tipo;
    platform::Currency Valor;
    // Text, not a bool like Ativo below, so it has to be compared with a value and cannot be
    // tested as a flag.
    std::string Utilizado;
    platform::TDateTime DataOperacao;
    platform::TDateTime DataValidade;
    // Called Percentual here and Percentagem in TCashBack. Both are Currency, so the value can be
    // assigned directly, but matching by name would miss it.
    platform::Currency Percentual;
    bool Ativo = false;
    std::string Observacao;
};

VELUMAR_TRANSFER(TGerarCashback, "uTipo", CarteiraDigital_Id, Usuario_Id, Seccionamento_Id,
                 VendaPagamento_Id, Cashback_Id, Passagem_Id, Referencia_Id, Tipo, Valor, Utilizado,
                 DataOperacao, DataValidade, Percentual, Ativo, Observacao)

// A sellable ticket type.
class TVendaBilhete {
public:
    std::string BilheteMensagem;
    // A number, not a flag, despite reading like one; 0 until set. Its counterpart
    // ValidarIdadeMinima is seven fields further on, and the class does not check that the minimum
    // is below the maximum.
    int32_t ValidarIdadeMaxima = 0;
    bool ImprimirBilhete = false;
    int32_t TipoBilhete_Id = 0;
    // DescontoTipo, which belongs to the discount as well, is declared far below. Look at both
    // when changing how the discount of a ticket type is read.
    platform::Currency DescontoValor;
    bool PermitirDescontoFaixaEtaria = false;
    std::string Descricao;
    std::string Codigo;
    int32_t ValidarIdadeMinima = 0;
    bool IncluirTaxaEmbarque = false;
    int32_t VendaBilhete_Id = 0;
    bool PermitirAplicarDesconto = false;
    bool HabilitarNoMenuAcaoPromocional = false;
    bool IncluirSeguro = false;
    bool IncluirPedagio = false;
    // A flag separate from the text in BilheteMensagem and from ImprimirBilhete; none of the three
    // follows another.
    bool ImprimirBilheteMensagem = false;
    bool IncluirOutros = false;
    std::string DescontoTipo;
    bool eFeridado = false;  // the property keeps its misspelt name; the wire says FeFeriado
    int32_t UF_Id_Poder = 0;
    bool FrequenciaOk = false;
};

// Written out because one wire name is not the member name with an "F" before it.
VELUMAR_TRANSFER_INFO(TVendaBilhete, {
    using platform::rpc::MakeTransferField;
    using V = TVendaBilhete;
    static const platform::rpc::TransferInfo<TVendaBilhete> info(
        "uTipo.TVendaBilhete",
        {MakeTransferField<V>("FBilheteMensagem", &V::BilheteMensagem),
         MakeTransferField<V>("FValidarIdadeMaxima", &V::ValidarIdadeMaxima),
         MakeTransferField<V>("FImprimirBilhete", &V::ImprimirBilhete),
         MakeTransferField<V>("FTipoBilhete_Id", &V::TipoBilhete_Id),
         MakeTransferField<V>("FDescontoValor", &V::DescontoValor),
         MakeTransferField<V>("FPermitirDescontoFaixaEtaria", &V::PermitirDescontoFaixaEtaria),
         MakeTransferField<V>("FDescricao", &V::Descricao),
         MakeTransferField<V>("FCodigo", &V::Codigo),
         MakeTransferField<V>("FValidarIdadeMinima", &V::ValidarIdadeMinima),
         MakeTransferField<V>("FIncluirTaxaEmbarque", &V::IncluirTaxaEmbarque),
         MakeTransferField<V>("FVendaBilhete_Id", &V::VendaBilhete_Id),
         MakeTransferField<V>("FPermitirAplicarDesconto", &V::PermitirAplicarDesconto),
         MakeTransferField<V>("FHabilitarNoMenuAcaoPromocional",
                              &V::HabilitarNoMenuAcaoPromocional),
         MakeTransferField<V>("FIncluirSeguro", &V::IncluirSeguro),
         MakeTransferField<V>("FIncluirPedagio", &V::IncluirPedagio),
         MakeTransferField<V>("FImprimirBilheteMensagem", &V::ImprimirBilheteMensagem),
         MakeTransferField<V>("FIncluirOutros", &V::IncluirOutros),
         MakeTransferField<V>("FDescontoTipo", &V::DescontoTipo),
         MakeTransferField<V>("FeFeriado", &V::eFeridado),
         MakeTransferField<V>("FUF_Id_Poder", &V::UF_Id_Poder),
         MakeTransferField<V>("FFrequenciaOk", &V::FrequenciaOk)});
    return info;
})

// Records: plain values of the service object's fare look-ups; they do not travel.

// At most 11 additional items fit; their ids and values stand in the list's order from the
// first entry, the rest stay 0.
struct TBuscaTarifaDesconto {
    // Sizes both arrays below and is the limit PreencherAdicionais tests, so changing it here
    // changes all of them together. It has to be declared before the arrays that use it.
    static constexpr size_t MaxAdicionais = 11;
    platform::Currency Tarifa;
    platform::Currency TarifaReal;
    platform::Currency Adicional;
    platform::Currency TaxaEmbarque;
    platform::Currency Seguro;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::Currency TarifaCheia;
    platform::Currency TarifaLiquida;
    int32_t Desconto_Id = 0;
    // An amount in this record, unlike the member of the same name in the fare classes.
    // DescontoProgressivo below is likewise an amount here and an object there.
    platform::Currency DescontoAutorizado;
    platform::Currency DescontoRecurso;
    platform::Currency DescontoProgressivo;
    platform::Currency DescontoLimite;
    platform::Currency DescontoEfetivo;
    std::string TipoDesconto;
    std::string TipoTarifa;
    std::string MsgDesconto;
    platform::Currency Percentual;
    // Empty slots of the source list take no place here: items with ids 7 and 9 around an empty
    // slot give 7, 9, 0, 0 and so on. The braces zero the entries at construction, and
    // PreencherAdicionais zeroes them again first, so a shorter second list leaves nothing behind
    // from a longer one.
    std::array<int32_t, MaxAdicionais> AdicionalListaId{};
    // Entry i belongs to entry i of AdicionalListaId, so sorting or removing has to be done in
    // both. The values are doubles: 12.5 is exact but 0.1 is not, so compare and add up the items'
    // Currency values where exact cents matter. No count is kept of how many entries are in use.
    std::array<double, MaxAdicionais> AdicionalListaValor{};

    // Puts the ids and values of a fare's additional items into the two arrays, in list
    // order; items beyond the eleventh are left out, and entries after the last item are 0.
    void PreencherAdicionais(const platform::rpc::ObjectList<TTarifaAdicional>& lista);
};

// The stop keys of a fare look-up.
struct TItinerarioTarifaDesconto {
    // The same four codes, with the same type, as in the fare classes. Since all are strings, fill
    // them by name; a brace list in the wrong order would compile.
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    std::string Embarque_Codigo;
    std::string Desembarque_Codigo;
};

// A loyalty rule.
struct TFidelidade {
    int32_t Id = 0;
    std::string Descricao;
    std::string Tipo;
    platform::Currency Valor;
    // This and VendaAntecipada are independent and both start false, so a rule that was never
    // filled in covers neither kind of sale.
    bool VendaEmAberto = false;
    bool VendaAntecipada = false;
};
