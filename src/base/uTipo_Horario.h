// uTipo_Horario: the inputs of schedule search, seat holding and seat confirmation: the
// schedule data they carry (TDadosConsultaHorario and its variants), the seat-confirmation
// input THorarioConfirmar and its five variants, the seat-holding inputs, the ticket kinds
// a seat may be held for, the schedule-search parameters and the fare class. Part of the
// shared-types unit uTipo ("uTipo.<Class>" on the wire, fields in declaration order).
// Nested objects are held by value: they exist from construction, go with their holder,
// and a client that sends null or leaves one out cannot leave a holder without it.
// Where a variant is its predecessor with fields added at the end, it derives from it, so
// the shared fields are declared once; every other variant is written out whole, because
// its fields stand in a different order on the wire.
#pragma once

#include <cstdint>
#include <string>

#include "base/KaBaseObject.h"
#include "base/uTipo_Base.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Transfer.h"

// The ticket kinds a seat is being held for.
class TTipoBilhete {
public:
    // The flags are independent and begin false, so a new object names no kind and several can be
    // true at once. Partial and full benefits have separate flags: setting Jovem does not set
    // JovemParcial.
    bool IdosoParcial = false;
    bool IdosoGratuito = false;
    bool JovemParcial = false;
    bool Jovem = false;
    bool EstudanteParcial = false;
    bool Estudante = false;
    bool Crianca = false;
    bool AcaoPromocional = false;
    bool PasseLivre = false;
    bool PasseDeficiente = false;
    bool PasseDeficienteParcial = false;
    bool PasseLivreAuditorFiscal = false;
    bool Militar = false;
    bool Reserva = false;
    bool ALP = false;
};

// The order of this list, not that of the class body, decides the order on the wire, so the two
// are kept the same. A new kind needs a member and an entry here.
VELUMAR_TRANSFER(TTipoBilhete, "uTipo", IdosoParcial, IdosoGratuito, JovemParcial, Jovem,
                 EstudanteParcial, Estudante, Crianca, AcaoPromocional, PasseLivre, PasseDeficiente,
                 PasseDeficienteParcial, PasseLivreAuditorFiscal, Militar, Reserva, ALP)

// Schedule data of a seat confirmation.
class TDadosConsultaHorario {
public:
    // Three separate moments of the same type: swapping two of them compiles without complaint, so
    // assign them by name and not by position.
    platform::TDateTime DataHoraInicial;
    platform::TDateTime DataHoraViagem;
    platform::TDateTime DataHoraSaida;
    std::string Linha_Codigo;
    std::string Empresa_Codigo;
    // The PoltronaEspecial numbers are integers here, while the similarly named ...Ident fields of
    // the confirmation inputs are texts. The two sets are separate fields, and filling one leaves
    // the other as it was.
    int32_t PoltronaEspecialIdoso = 0;
    int32_t PoltronaEspecialJovem = 0;
    int32_t PoltronaEspecialDeficiente = 0;
    int32_t PoltronaEspecialAcaoPromo = 0;
    std::string Sentido;
    // Viagem_Id comes before Horario_Id here; TDadosConsultaHorario_V2 has them the other way
    // round. Both are int32_t, so a positional copy between the two classes would swap them
    // silently.
    int32_t Viagem_Id = 0;
    int32_t Horario_Id = 0;
    int32_t Conexao_Id = 0;
    std::string Categoria;
};

VELUMAR_TRANSFER(TDadosConsultaHorario, "uTipo", DataHoraInicial, DataHoraViagem, DataHoraSaida,
                 Linha_Codigo, Empresa_Codigo, PoltronaEspecialIdoso, PoltronaEspecialJovem,
                 PoltronaEspecialDeficiente, PoltronaEspecialAcaoPromo, Sentido, Viagem_Id,
                 Horario_Id, Conexao_Id, Categoria)

class TDadosConsultaHorario_V2 {
public:
    platform::TDateTime DataHoraInicial;
    platform::TDateTime DataHoraViagem;
    platform::TDateTime DataHoraSaida;
    // Linha_Id stands in front of Linha_Codigo. A derived class sends its base's fields first and
    // could only add this one at the end, which is why this class repeats the shared fields
    // instead of deriving from TDadosConsultaHorario.
    int32_t Linha_Id = 0;
    std::string Linha_Codigo;
    std::string Empresa_Codigo;
    int32_t PoltronaEspecialIdoso = 0;
    int32_t PoltronaEspecialJovem = 0;
    int32_t PoltronaEspecialDeficiente = 0;
    // Added between the Deficiente and AcaoPromo numbers. The other three schedule-data classes
    // have no such field, so the value is lost when data moves from this class to one of them.
    int32_t PoltronaEspecialIdosoParcial = 0;
    int32_t PoltronaEspecialAcaoPromo = 0;
    std::string PoltronaEspecialAcaoPromo_Descricao;
    std::string Sentido;
    // Horario_Id first, then Viagem_Id: the reverse of TDadosConsultaHorario.
    int32_t Horario_Id = 0;
    int32_t Viagem_Id = 0;
    int32_t Conexao_Id = 0;
    std::string Categoria;
};

// Seventeen fields against the fourteen of TDadosConsultaHorario: Linha_Id,
// PoltronaEspecialIdosoParcial and PoltronaEspecialAcaoPromo_Descricao are the additions.
VELUMAR_TRANSFER(TDadosConsultaHorario_V2, "uTipo", DataHoraInicial, DataHoraViagem, DataHoraSaida,
                 Linha_Id, Linha_Codigo, Empresa_Codigo, PoltronaEspecialIdoso,
                 PoltronaEspecialJovem, PoltronaEspecialDeficiente, PoltronaEspecialIdosoParcial,
                 PoltronaEspecialAcaoPromo, PoltronaEspecialAcaoPromo_Descricao, Sentido,
                 Horario_Id, Viagem_Id, Conexao_Id, Categoria)

// Semaforo_Id: the seat-semaphore row that holds the seat.
class TDadosConsultaHorarioFast {
public:
    platform::TDateTime DataHoraInicial;
    platform::TDateTime DataHoraViagem;
    platform::TDateTime DataHoraSaida;
    std::string Linha_Codigo;
    // Descriptions and names travel beside the codes, so a receiver can show the line and the
    // company without looking them up. They are plain copies and do not follow a later change of
    // the code field.
    std::string Linha_Descricao;
    std::string Empresa_Codigo;
    std::string Empresa_Nome;
    std::string Empresa_NomeUsual;
    int32_t PoltronaEspecialIdoso = 0;
    int32_t PoltronaEspecialJovem = 0;
    int32_t PoltronaEspecialDeficiente = 0;
    int32_t PoltronaEspecialAcaoPromo = 0;
    std::string Sentido;
    // There is no Horario_Id in this variant; code that needs one has to take
    // TDadosConsultaHorarioFastPrecificacao or find the schedule through other fields.
    int32_t Viagem_Id = 0;
    int32_t Conexao_Id = 0;
    // Starts at 0, the same value a client could send, so a receiver cannot tell an omitted id
    // from a sent 0.
    int32_t Semaforo_Id = 0;
    std::string Categoria;
    // Last on the wire, after Categoria and away from the other Linha_ texts; moving it up beside
    // them would change the field order.
    std::string Linha_Prefixo;
};

VELUMAR_TRANSFER(TDadosConsultaHorarioFast, "uTipo", DataHoraInicial, DataHoraViagem, DataHoraSaida,
                 Linha_Codigo, Linha_Descricao, Empresa_Codigo, Empresa_Nome, Empresa_NomeUsual,
                 PoltronaEspecialIdoso, PoltronaEspecialJovem, PoltronaEspecialDeficiente,
                 PoltronaEspecialAcaoPromo, Sentido, Viagem_Id, Conexao_Id, Semaforo_Id, Categoria,
                 Linha_Prefixo)

class TDadosConsultaHorarioFastPrecificacao {
public:
    platform::TDateTime DataHoraInicial;
    platform::TDateTime DataHoraViagem;
    platform::TDateTime DataHoraSaida;
    // This class is TDadosConsultaHorarioFast with two fields inserted, this one and Horario_Id,
    // making twenty instead of eighteen. Both stand in the middle, so it cannot derive from the
    // shorter class and keep this order.
    int32_t Linha_Id = 0;
    std::string Linha_Codigo;
    std::string Linha_Descricao;
    std::string Empresa_Codigo;
    std::string Empresa_Nome;
    std::string Empresa_NomeUsual;
    int32_t PoltronaEspecialIdoso = 0;
    int32_t PoltronaEspecialJovem = 0;
    int32_t PoltronaEspecialDeficiente = 0;
    int32_t PoltronaEspecialAcaoPromo = 0;
    std::string Sentido;
    // Placed before Viagem_Id, as in TDadosConsultaHorario_V2 and unlike TDadosConsultaHorario.
    int32_t Horario_Id = 0;
    int32_t Viagem_Id = 0;
    int32_t Conexao_Id = 0;
    int32_t Semaforo_Id = 0;
    std::string Categoria;
    std::string Linha_Prefixo;
};

// A field added to TDadosConsultaHorarioFast does not reach this class by itself: it has to be
// declared and listed here as well.
VELUMAR_TRANSFER(TDadosConsultaHorarioFastPrecificacao, "uTipo", DataHoraInicial, DataHoraViagem,
                 DataHoraSaida, Linha_Id, Linha_Codigo, Linha_Descricao, Empresa_Codigo,
                 Empresa_Nome, Empresa_NomeUsual, PoltronaEspecialIdoso, PoltronaEspecialJovem,
                 PoltronaEspecialDeficiente, PoltronaEspecialAcaoPromo, Sentido, Horario_Id,
                 Viagem_Id, Conexao_Id, Semaforo_Id, Categoria, Linha_Prefixo)

// The JSON input of the seat-confirmation family. The three Fcds... texts are the marking's
// datasets as data-packet texts; Aproveitamento the occupancy level.
class THorarioConfirmar : public TKaBaseObject {
public:
    // The forty-nine fields from here to Aproveitamento are the base set that
    // THorarioConfirmarClasseTarifaria inherits. A field added to this class therefore also
    // appears in that one, ahead of the fare-class fields.
    std::string Agencia_Codigo;
    // DadosHorario has a Conexao_Id and an Empresa_Codigo too. They are separate values from the
    // ones at this level, so code that changes one has to decide about the other.
    int32_t Conexao_Id = 0;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    bool TipoHorarioConexao = false;
    bool Jovem = false;
    bool JovemParcial = false;
    bool EstudanteParcial = false;
    bool Militar = false;
    bool IdosoParcial = false;
    bool IdosoGratuito = false;
    // The flag and the id that follows are set separately: an id alone does not turn the promotion
    // on, and the flag alone leaves the id at 0.
    bool AcaoPromocional = false;
    int32_t AcaoPromocional_Id = 0;
    bool PasseDeficiente = false;
    bool PasseDeficienteParcial = false;
    bool MelhorIdade = false;
    bool PasseLivre = false;
    bool Requisitada = false;
    bool VerificarContrato = false;
    // Boarding and origin, then alighting and destination, are four separate codes of the same
    // type. The compiler will not notice if two are exchanged.
    std::string Embarque_Codigo;
    std::string Origem_Codigo;
    std::string Desembarque_Codigo;
    std::string Destino_Codigo;
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    std::string PoltronaEspecialJovemIdent;
    std::string PoltronaEspecialIdosoIdent;
    std::string PoltronaEspecialAcaoPromoIdent;
    std::string PoltronaEspecialDeficienteIdent;
    int32_t Bilhete_Inicial = 0;
    int32_t QuantidadePoltronaMarcada = 0;
    int32_t QuantidadePoltronaMarcadaNova = 0;
    int32_t QuantidadePoltronaLivre = 0;
    // The ...IdentDisp counts run Jovem, Idoso, Deficiente, AcaoPromo here; the seat-holding
    // inputs put Idoso before Jovem. Both are int32_t, so copy them by name.
    int32_t QuantidadePoltronaJovemIdentDisp = 0;
    int32_t QuantidadePoltronaIdosoIdentDisp = 0;
    int32_t QuantidadePoltronaDeficienteIdentDisp = 0;
    int32_t QuantidadePoltronaAcaoPromoIdentDisp = 0;
    // Begins at 0, so a field left out by the client and a sent 0 look alike to the receiver.
    int32_t PoltronaSelecionada = 0;
    // Held by value, as are the other nested objects: copying the input copies its contents too,
    // and changes to the copy do not reach the original. Pass the input by reference where the
    // callee must update it.
    TPasseLivre DadosPasseLivre;
    // A new input is a tpConfirmacao until told otherwise, so a caller that wants another kind has
    // to set it explicitly.
    TTipoConfirmarTipo TipoConfirmacao = tpConfirmacao;
    // The F belongs to the member name. With the plain macro it travels as "FImpresso";
    // VELUMAR_TRANSFER_F would make it "FFImpresso". The seat-holding inputs call the same kind of
    // object Impresso, so the wire names differ between the two families.
    TImpressoPersistent FImpresso;
    TContrato Contrato;
    // The type of this member changes with the variant: here it has no Semaforo_Id, in
    // THorarioConfirmarFast it does. Code shared between variants can rely just on the fields that
    // both types have.
    TDadosConsultaHorario DadosHorario;
    TSessao Sessao;
    // Datasets travel as std::string here, while the seat-holding inputs carry theirs as
    // platform::Variant; moving a packet between the two needs a conversion.
    std::string FcdsMarcacaoNova;
    std::string FcdsMarcacaoConexao;
    std::string FcdsPassagem;
    std::string Aproveitamento;
};

// This list names no member of TKaBaseObject: it covers the fields declared in this class, in the
// same order.
VELUMAR_TRANSFER(THorarioConfirmar, "uTipo", Agencia_Codigo, Conexao_Id, DataVenda, DataViagem,
                 TipoHorarioConexao, Jovem, JovemParcial, EstudanteParcial, Militar, IdosoParcial,
                 IdosoGratuito, AcaoPromocional, AcaoPromocional_Id, PasseDeficiente,
                 PasseDeficienteParcial, MelhorIdade, PasseLivre, Requisitada, VerificarContrato,
                 Embarque_Codigo, Origem_Codigo, Desembarque_Codigo, Destino_Codigo, Empresa_Codigo,
                 Modelo_Codigo, Serie_Codigo, PoltronaEspecialJovemIdent,
                 PoltronaEspecialIdosoIdent, PoltronaEspecialAcaoPromoIdent,
                 PoltronaEspecialDeficienteIdent, Bilhete_Inicial, QuantidadePoltronaMarcada,
                 QuantidadePoltronaMarcadaNova, QuantidadePoltronaLivre,
                 QuantidadePoltronaJovemIdentDisp, QuantidadePoltronaIdosoIdentDisp,
                 QuantidadePoltronaDeficienteIdentDisp, QuantidadePoltronaAcaoPromoIdentDisp,
                 PoltronaSelecionada, DadosPasseLivre, TipoConfirmacao, FImpresso, Contrato,
                 DadosHorario, Sessao, FcdsMarcacaoNova, FcdsMarcacaoConexao, FcdsPassagem,
                 Aproveitamento)

class THorarioConfirmarClasseTarifaria : public THorarioConfirmar {
public:
    // These five fields follow Aproveitamento on the wire, giving fifty-four in total. Because
    // they all come at the end, the class can derive and leave the shared fields declared once.
    int32_t ClasseTarifaria_Id = 0;
    std::string ClasseTarifaria_Descricao;
    std::string ClasseTarifaria_Tipo;
    // A percentage and a surcharge amount can both be filled at once; the class does not say which
    // one applies, so the reader of the input has to choose.
    platform::Currency ClasseTarifaria_Percentual;
    platform::Currency ClasseTarifaria_ValorAcrescimo;
};

// Names just the added fields. Those of THorarioConfirmar are taken from its own list and put
// first; repeating one here would enter it twice.
VELUMAR_TRANSFER_DERIVED(THorarioConfirmarClasseTarifaria, THorarioConfirmar, "uTipo",
                         ClasseTarifaria_Id, ClasseTarifaria_Descricao, ClasseTarifaria_Tipo,
                         ClasseTarifaria_Percentual, ClasseTarifaria_ValorAcrescimo)

class THorarioConfirmarFast : public TKaBaseObject {
public:
    std::string Agencia_Codigo;
    int32_t Conexao_Id = 0;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    bool TipoHorarioConexao = false;
    bool Jovem = false;
    bool JovemParcial = false;
    bool EstudanteParcial = false;
    bool Militar = false;
    bool IdosoParcial = false;
    bool IdosoGratuito = false;
    bool AcaoPromocional = false;
    int32_t AcaoPromocional_Id = 0;
    bool PasseDeficiente = false;
    // Placed between PasseDeficiente and PasseDeficienteParcial. Together with the four connection
    // codes further down, this insertion in the middle keeps the class from deriving from
    // THorarioConfirmar.
    bool Crianca = false;
    bool PasseDeficienteParcial = false;
    bool MelhorIdade = false;
    bool PasseLivre = false;
    bool Requisitada = false;
    bool VerificarContrato = false;
    std::string Embarque_Codigo;
    std::string Origem_Codigo;
    std::string Desembarque_Codigo;
    std::string Destino_Codigo;
    // The same four places as above, for the connection. They stay empty unless filled and do not
    // fall back to the codes of the first leg by themselves.
    std::string ConexaoEmbarque_Codigo;
    std::string ConexaoOrigem_Codigo;
    std::string ConexaoDesembarque_Codigo;
    std::string ConexaoDestino_Codigo;
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    std::string PoltronaEspecialJovemIdent;
    std::string PoltronaEspecialIdosoIdent;
    std::string PoltronaEspecialAcaoPromoIdent;
    std::string PoltronaEspecialDeficienteIdent;
    int32_t Bilhete_Inicial = 0;
    int32_t QuantidadePoltronaMarcada = 0;
    int32_t QuantidadePoltronaMarcadaNova = 0;
    int32_t QuantidadePoltronaLivre = 0;
    int32_t QuantidadePoltronaJovemIdentDisp = 0;
    int32_t QuantidadePoltronaIdosoIdentDisp = 0;
    int32_t QuantidadePoltronaDeficienteIdentDisp = 0;
    int32_t QuantidadePoltronaAcaoPromoIdentDisp = 0;
    int32_t PoltronaSelecionada = 0;
    TPasseLivre DadosPasseLivre;
    TTipoConfirmarTipo TipoConfirmacao = tpConfirmacao;
    TImpressoPersistent FImpresso;
    TContrato Contrato;
    // The type with Semaforo_Id: the confirmation input can name the semaphore row that holds the
    // seat.
    TDadosConsultaHorarioFast DadosHorario;
    TSessao Sessao;
    std::string FcdsMarcacaoNova;
    std::string FcdsMarcacaoConexao;
    std::string FcdsPassagem;
    std::string Aproveitamento;
    // The last of fifty-five fields: the forty-nine of THorarioConfirmar plus Crianca, four
    // connection codes and this one.
    bool VendaCasada = false;
};

// THorarioConfirmar and this class share most names but no list, so a field meant for both has to
// be added in both places.
VELUMAR_TRANSFER(THorarioConfirmarFast, "uTipo", Agencia_Codigo, Conexao_Id, DataVenda, DataViagem,
                 TipoHorarioConexao, Jovem, JovemParcial, EstudanteParcial, Militar, IdosoParcial,
                 IdosoGratuito, AcaoPromocional, AcaoPromocional_Id, PasseDeficiente, Crianca,
                 PasseDeficienteParcial, MelhorIdade, PasseLivre, Requisitada, VerificarContrato,
                 Embarque_Codigo, Origem_Codigo, Desembarque_Codigo, Destino_Codigo,
                 ConexaoEmbarque_Codigo, ConexaoOrigem_Codigo, ConexaoDesembarque_Codigo,
                 ConexaoDestino_Codigo, Empresa_Codigo, Modelo_Codigo, Serie_Codigo,
                 PoltronaEspecialJovemIdent, PoltronaEspecialIdosoIdent,
                 PoltronaEspecialAcaoPromoIdent, PoltronaEspecialDeficienteIdent, Bilhete_Inicial,
                 QuantidadePoltronaMarcada, QuantidadePoltronaMarcadaNova, QuantidadePoltronaLivre,
                 QuantidadePoltronaJovemIdentDisp, QuantidadePoltronaIdosoIdentDisp,
                 QuantidadePoltronaDeficienteIdentDisp, QuantidadePoltronaAcaoPromoIdentDisp,
                 PoltronaSelecionada, DadosPasseLivre, TipoConfirmacao, FImpresso, Contrato,
                 DadosHorario, Sessao, FcdsMarcacaoNova, FcdsMarcacaoConexao, FcdsPassagem,
                 Aproveitamento, VendaCasada)

// The pricing variants: V2 ends at VendaCasada, V3 adds the fare-class fields, and the
// plain one adds the simultaneous-operation flag and the ticket type after those.
class THorarioConfirmarFastPrecificacaoV2 : public TKaBaseObject {
public:
    std::string Agencia_Codigo;
    int32_t Conexao_Id = 0;
    platform::TDateTime DataVenda;
    platform::TDateTime DataViagem;
    bool TipoHorarioConexao = false;
    bool Jovem = false;
    bool JovemParcial = false;
    bool EstudanteParcial = false;
    bool Militar = false;
    // Stands right after Militar, whereas THorarioConfirmarFast has it after PasseDeficiente. That
    // shift and the type of DadosHorario are the differences between the two classes.
    bool Crianca = false;
    bool IdosoParcial = false;
    bool IdosoGratuito = false;
    bool AcaoPromocional = false;
    int32_t AcaoPromocional_Id = 0;
    bool PasseDeficiente = false;
    bool PasseDeficienteParcial = false;
    bool MelhorIdade = false;
    bool PasseLivre = false;
    bool Requisitada = false;
    bool VerificarContrato = false;
    std::string Embarque_Codigo;
    std::string Origem_Codigo;
    std::string Desembarque_Codigo;
    std::string Destino_Codigo;
    std::string ConexaoEmbarque_Codigo;
    std::string ConexaoOrigem_Codigo;
    std::string ConexaoDesembarque_Codigo;
    std::string ConexaoDestino_Codigo;
    std::string Empresa_Codigo;
    std::string Modelo_Codigo;
    std::string Serie_Codigo;
    std::string PoltronaEspecialJovemIdent;
    std::string PoltronaEspecialIdosoIdent;
    std::string PoltronaEspecialAcaoPromoIdent;
    std::string PoltronaEspecialDeficienteIdent;
    int32_t Bilhete_Inicial = 0;
    int32_t QuantidadePoltronaMarcada = 0;
    int32_t QuantidadePoltronaMarcadaNova = 0;
    int32_t QuantidadePoltronaLivre = 0;
    int32_t QuantidadePoltronaJovemIdentDisp = 0;
    int32_t QuantidadePoltronaIdosoIdentDisp = 0;
    int32_t QuantidadePoltronaDeficienteIdentDisp = 0;
    int32_t QuantidadePoltronaAcaoPromoIdentDisp = 0;
    int32_t PoltronaSelecionada = 0;
    TPasseLivre DadosPasseLivre;
    TTipoConfirmarTipo TipoConfirmacao = tpConfirmacao;
    TImpressoPersistent FImpresso;
    TContrato Contrato;
    // The pricing type, which also carries Linha_Id and Horario_Id. V3 and the plain pricing class
    // inherit this member, so changing its type changes three inputs at once.
    TDadosConsultaHorarioFastPrecificacao DadosHorario;
    TSessao Sessao;
    std::string FcdsMarcacaoNova;
    std::string FcdsMarcacaoConexao;
    std::string FcdsPassagem;
    std::string Aproveitamento;
    // Ends the V2 part of the wire form. A field added after it here would land before
    // ClasseTarifaria_Id in V3 and in the plain class, shifting what follows in both.
    bool VendaCasada = false;
};

// The root of the chain: V3 and the plain pricing class build their lists from this one, so an
// entry forgotten here is missing from all three.
VELUMAR_TRANSFER(THorarioConfirmarFastPrecificacaoV2, "uTipo", Agencia_Codigo, Conexao_Id,
                 DataVenda, DataViagem, TipoHorarioConexao, Jovem, JovemParcial, EstudanteParcial,
                 Militar, Crianca, IdosoParcial, IdosoGratuito, AcaoPromocional, AcaoPromocional_Id,
                 PasseDeficiente, PasseDeficienteParcial, MelhorIdade, PasseLivre, Requisitada,
                 VerificarContrato, Embarque_Codigo, Origem_Codigo, Desembarque_Codigo,
                 Destino_Codigo, ConexaoEmbarque_Codigo, ConexaoOrigem_Codigo,
                 ConexaoDesembarque_Codigo, ConexaoDestino_Codigo, Empresa_Codigo, Modelo_Codigo,
                 Serie_Codigo, PoltronaEspecialJovemIdent, PoltronaEspecialIdosoIdent,
                 PoltronaEspecialAcaoPromoIdent, PoltronaEspecialDeficienteIdent, Bilhete_Inicial,
                 QuantidadePoltronaMarcada, QuantidadePoltronaMarcadaNova, QuantidadePoltronaLivre,
                 QuantidadePoltronaJovemIdentDisp, QuantidadePoltronaIdosoIdentDisp,
                 QuantidadePoltronaDeficienteIdentDisp, QuantidadePoltronaAcaoPromoIdentDisp,
                 PoltronaSelecionada, DadosPasseLivre, TipoConfirmacao, FImpresso, Contrato,
                 DadosHorario, Sessao, FcdsMarcacaoNova, FcdsMarcacaoConexao, FcdsPassagem,
                 Aproveitamento, VendaCasada)

class THorarioConfirmarFastPrecificacaoV3 : public THorarioConfirmarFastPrecificacaoV2 {
public:
    // The same five fields, in the same order, as in THorarioConfirmarClasseTarifaria. The two
    // classes share no base below TKaBaseObject, so code that handles both needs a template or a
    // copy for each.
    int32_t ClasseTarifaria_Id = 0;
    std::string ClasseTarifaria_Descricao;
    std::string ClasseTarifaria_Tipo;
    platform::Currency ClasseTarifaria_Percentual;
    platform::Currency ClasseTarifaria_ValorAcrescimo;
};

// Gives sixty fields: the fifty-five of V2, then these five.
VELUMAR_TRANSFER_DERIVED(THorarioConfirmarFastPrecificacaoV3, THorarioConfirmarFastPrecificacaoV2,
                         "uTipo", ClasseTarifaria_Id, ClasseTarifaria_Descricao,
                         ClasseTarifaria_Tipo, ClasseTarifaria_Percentual,
                         ClasseTarifaria_ValorAcrescimo)

class THorarioConfirmarFastPrecificacao : public THorarioConfirmarFastPrecificacaoV3 {
public:
    // Despite its unnumbered name this is the longest and most derived of the three, with
    // sixty-two fields. It can be passed where a V3 or V2 reference is expected, but copying it
    // into a V2 object drops the last seven.
    bool eOperacaoSimultanea = false;
    // One text for the ticket type; the flags such as Jovem or Militar are inherited beside it and
    // are not derived from it.
    std::string TipoBilhete;
};

// The base named here is V3, not V2. Naming V2 would still compile but would leave the five
// fare-class fields off the wire.
VELUMAR_TRANSFER_DERIVED(THorarioConfirmarFastPrecificacao, THorarioConfirmarFastPrecificacaoV3,
                         "uTipo", eOperacaoSimultanea, TipoBilhete)

// The seat-holding inputs; cdsHorario and cdsHorarioConexao carry the schedule rows as
// data packets.
class THorarioMarcarPoltrona_V2 : public TKaBaseObject {
public:
    // A Variant does not fix the type of its content, so a receiver has to check that it holds a
    // packet before reading rows. The connection has a packet of its own in the next member.
    platform::Variant cdsHorario;         // data packet
    platform::Variant cdsHorarioConexao;  // data packet
    // The V2 schedule data has Linha_Id and Horario_Id but no Semaforo_Id, so this member cannot
    // carry the semaphore row back to the caller.
    TDadosConsultaHorario_V2 DadosHorario;
    bool TipoHorarioConexao = false;
    // The ticket kinds are single flags of this class, whereas THorarioMarcarPoltronaFast collects
    // them in a TTipoBilhete.
    bool IdosoParcial = false;
    bool IdosoGratuito = false;
    bool AcaoPromocional = false;
    bool Jovem = false;
    bool Militar = false;
    bool PasseDeficiente = false;
    bool PasseLivre = false;
    bool VerificarAtendimento = false;
    // The counterpart of JovemParcial in the other classes under a longer name, so a copy that
    // matches fields by name would miss it.
    bool TipoBilheteJovemParcial = false;
    std::string Embarque_Codigo;
    std::string Origem_Codigo;
    std::string Desembarque_Codigo;
    std::string Destino_Codigo;
    int32_t VendaBilhete_Id = 0;
    std::string PoltronaEspecialJovemIdent;
    std::string PoltronaEspecialIdosoIdent;
    std::string PoltronaEspecialDeficienteIdent;
    std::string PoltronaEspecialAcaoPromoIdent;
    int32_t QuantidadePoltronaMarcada = 0;
    int32_t QuantidadePoltronaMarcadaNova = 0;
    int32_t QuantidadePoltronaLivre = 0;
    // Idoso precedes Jovem in these counts, while the Ident texts above put Jovem first.
    int32_t QuantidadePoltronaIdosoIdentDisp = 0;
    int32_t QuantidadePoltronaJovemIdentDisp = 0;
    int32_t QuantidadePoltronaDeficienteIdentDisp = 0;
    int32_t QuantidadePoltronaAcaoPromoIdentDisp = 0;
    int32_t PoltronaSelecionada = 0;
    TPasseLivre DadosPasseLivre;
    TTipoConfirmarTipo TipoConfirmacao = tpConfirmacao;
    TSessao Sessao;
    TImpressoPersistent Impresso;
    // This flag and EstudanteParcial stand at the end, apart from the other ticket kinds. Grouping
    // them with the rest would change the wire order.
    bool MelhorIdade = false;
    bool EstudanteParcial = false;
    // Separate from TipoHorarioConexao near the top; setting one does not set the other.
    bool eConexao = false;
};

VELUMAR_TRANSFER(THorarioMarcarPoltrona_V2, "uTipo", cdsHorario, cdsHorarioConexao, DadosHorario,
                 TipoHorarioConexao, IdosoParcial, IdosoGratuito, AcaoPromocional, Jovem, Militar,
                 PasseDeficiente, PasseLivre, VerificarAtendimento, TipoBilheteJovemParcial,
                 Embarque_Codigo, Origem_Codigo, Desembarque_Codigo, Destino_Codigo,
                 VendaBilhete_Id, PoltronaEspecialJovemIdent, PoltronaEspecialIdosoIdent,
                 PoltronaEspecialDeficienteIdent, PoltronaEspecialAcaoPromoIdent,
                 QuantidadePoltronaMarcada, QuantidadePoltronaMarcadaNova, QuantidadePoltronaLivre,
                 QuantidadePoltronaIdosoIdentDisp, QuantidadePoltronaJovemIdentDisp,
                 QuantidadePoltronaDeficienteIdentDisp, QuantidadePoltronaAcaoPromoIdentDisp,
                 PoltronaSelecionada, DadosPasseLivre, TipoConfirmacao, Sessao, Impresso,
                 MelhorIdade, EstudanteParcial, eConexao)

class THorarioMarcarPoltronaFast : public TKaBaseObject {
public:
    // Shares many fields with THorarioMarcarPoltrona_V2 but lacks the ticket-kind flags in its
    // middle. A derived class cannot remove fields, so this one is written out whole.
    platform::Variant cdsHorario;         // data packet
    platform::Variant cdsHorarioConexao;  // data packet
    // Still the V2 schedule type in spite of the class name: TDadosConsultaHorarioFast belongs to
    // the confirmation inputs.
    TDadosConsultaHorario_V2 DadosHorario;
    bool TipoHorarioConexao = false;
    bool VerificarAtendimento = false;
    std::string Embarque_Codigo;
    std::string Origem_Codigo;
    std::string Desembarque_Codigo;
    std::string Destino_Codigo;
    int32_t VendaBilhete_Id = 0;
    std::string PoltronaEspecialJovemIdent;
    std::string PoltronaEspecialIdosoIdent;
    std::string PoltronaEspecialDeficienteIdent;
    std::string PoltronaEspecialAcaoPromoIdent;
    int32_t QuantidadePoltronaMarcada = 0;
    int32_t QuantidadePoltronaMarcadaNova = 0;
    int32_t QuantidadePoltronaLivre = 0;
    int32_t QuantidadePoltronaIdosoIdentDisp = 0;
    int32_t QuantidadePoltronaJovemIdentDisp = 0;
    int32_t QuantidadePoltronaDeficienteIdentDisp = 0;
    int32_t QuantidadePoltronaAcaoPromoIdentDisp = 0;
    // Starts at 0, not 1. A receiver that multiplies by it without checking gets 0 for an input
    // that left it out, for example 2 * 0 = 0 places.
    int32_t MultiplicadorBeneficioOperacaoSimultanea = 0;
    int32_t PoltronaSelecionada = 0;
    TPasseLivre DadosPasseLivre;
    TTipoConfirmarTipo TipoConfirmacao = tpConfirmacao;
    TSessao Sessao;
    TImpressoPersistent Impresso;
    bool MelhorIdade = false;
    bool VendaCasada = false;
    // Replaces the loose flags of the V2 input and adds kinds that it lacks, such as Crianca and
    // PasseLivreAuditorFiscal. MelhorIdade has no flag in there and stays a member of this class.
    TTipoBilhete TiposDeBilhetes;
    // The TipoBilhete texts describe the ticket type in detail and are independent of the flags in
    // TiposDeBilhetes; filling one side leaves the other unchanged.
    std::string TipoBilheteUF;
    std::string TipoBilheteCodigo;
    std::string TipoBilheteTipoTrecho;
    std::string TipoBilheteClassificacao;
    std::string TipoBilheteCategorias;
    // A different field from VendaBilhete_Id above. Both are int32_t ids with similar names, so
    // take care which one a query receives.
    int32_t TipoBilheteVendaBilhete_Id = 0;
};

// TiposDeBilhetes travels as one nested object, so its flags are not fields of this level as they
// are in the V2 input.
VELUMAR_TRANSFER(THorarioMarcarPoltronaFast, "uTipo", cdsHorario, cdsHorarioConexao, DadosHorario,
                 TipoHorarioConexao, VerificarAtendimento, Embarque_Codigo, Origem_Codigo,
                 Desembarque_Codigo, Destino_Codigo, VendaBilhete_Id, PoltronaEspecialJovemIdent,
                 PoltronaEspecialIdosoIdent, PoltronaEspecialDeficienteIdent,
                 PoltronaEspecialAcaoPromoIdent, QuantidadePoltronaMarcada,
                 QuantidadePoltronaMarcadaNova, QuantidadePoltronaLivre,
                 QuantidadePoltronaIdosoIdentDisp, QuantidadePoltronaJovemIdentDisp,
                 QuantidadePoltronaDeficienteIdentDisp, QuantidadePoltronaAcaoPromoIdentDisp,
                 MultiplicadorBeneficioOperacaoSimultanea, PoltronaSelecionada, DadosPasseLivre,
                 TipoConfirmacao, Sessao, Impresso, MelhorIdade, VendaCasada, TiposDeBilhetes,
                 TipoBilheteUF, TipoBilheteCodigo, TipoBilheteTipoTrecho, TipoBilheteClassificacao,
                 TipoBilheteCategorias, TipoBilheteVendaBilhete_Id)

// Schedule-search parameters.
class TConsHorarioParam {
public:
    // The codes are not grouped in pairs here: Embarque is first, then Desembarque, Destino and
    // Origem after the session and travel date. The order is part of the wire form.
    std::string Embarque;
    TSessao Sessao;
    platform::TDateTime DataViagem;
    std::string Desembarque;
    std::string Destino;
    std::string Origem;
    // Both flags begin false, so a search that leaves them out asks neither for charter schedules
    // alone nor for fares.
    bool MostrarSomenteHorarioFretamento = false;
    bool MostrarTarifa = false;
    std::string Horario_Sentido;
    std::string Linha_Codigo;
    // Kept apart from DataViagem, although both have the same type; setting the travel date does
    // not set the departure.
    platform::TDateTime Horario_HorarioSaida;
};

// The F variant of the macro, so DataViagem travels as "FDataViagem" and Sessao as "FSessao". The
// prefix applies to this level: the names inside the session come from the list of TSessao.
VELUMAR_TRANSFER_F(TConsHorarioParam, "uTipo", Embarque, Sessao, DataViagem, Desembarque, Destino,
                   Origem, MostrarSomenteHorarioFretamento, MostrarTarifa, Horario_Sentido,
                   Linha_Codigo, Horario_HorarioSaida)

// A fare class and its percentages.
class TClasseTarifaria {
public:
    // Id sits between the Premium and Light percentages, and the members keep that order because
    // the wire does. The three percentages are independent values, and nothing here requires them
    // to add up to 100.
    std::string Descricao;
    platform::Currency PercentualPremium;
    int32_t Id = 0;
    platform::Currency PercentualLight;
    platform::Currency PercentualStandard;
};

// Travels as "FDescricao", "FPercentualPremium", "FId" and so on. The ClasseTarifaria_ fields of
// the confirmation inputs have no such prefix and hold one percentage instead of three, so filling
// them from this class means choosing which percentage to copy.
VELUMAR_TRANSFER_F(TClasseTarifaria, "uTipo", Descricao, PercentualPremium, Id, PercentualLight,
                   PercentualStandard)
