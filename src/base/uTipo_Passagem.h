// uTipo (tickets and BP-e): the ticket record of the legacy ticket table and its
// complement row, the second ticket layout the BP-e confirmations take, the BP-e series
// and issue request, the access-key record, the second-copy print data, the sale
// cancellation, refund account, refund query and the virtual boarding-fee answer. They
// travel as "uTipo.<Class>" objects; where the fields carry an F on the wire ("FPoltrona")
// code reaches them under the name without it. Nested objects the constructors create are
// held by value, so they exist from construction and go with their holder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Base.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/rpc/Transfer.h"

// One row of the legacy ticket table DaROD.MSGPA50, with the fields of its complement
// row after ExcBag. Dates (Saida, Viagem, Venda, DataDigit, DataConfir) hold the day only,
// times (HorInic, HorPart, Hora, HoraConfir, DataHoraEmissaoLimite) the time of day only.
class TMSGPA50 {
public:
    // Whole-number and double members carry explicit zero initialisers because C++ leaves such
    // built-in types indeterminate otherwise; strings start empty through their own constructor.
    // Keep an initialiser on each number added here, or an unfilled record would send garbage.
    int32_t Id = 0;
    std::string Codigo;
    std::string Modelo;
    std::string Empresa;
    std::string Serie;
    std::string Bilhete;
    std::string CodLin;
    std::string Linha;
    std::string Agencia;
    // Day and time of day sit in separate members of the same TDateTime type, so the compiler
    // accepts a swap such as Saida = HorInic. Code that needs one exact moment has to combine a
    // date member with a time member itself.
    platform::TDateTime Saida;  // date
    platform::TDateTime HorInic;  // time
    // Viagem is a date, while the integer key is Viagem_Id further down; Venda and Venda_Id are
    // split in the same way. Mixing them up changes the meaning, not just the type.
    platform::TDateTime Viagem;  // date
    platform::TDateTime HorPart;  // time
    std::string Sentido;
    std::string Categ;
    // Text here, but TDadosChaveAcesso holds Poltrona as int32_t, so matching a ticket with its
    // access-key record needs a conversion. Text comparison will not do: "05" and "5" differ as
    // strings yet both convert to 5.
    std::string Poltrona;
    std::string CodOrig;
    std::string CodDes;
    std::string CodEmb;
    std::string Desemb;
    std::string CodAgExt;
    std::string CodOAg;
    std::string NomePass;
    std::string NumDoc;
    std::string Tipo;
    platform::Currency Desconto;
    std::string NumReq;
    std::string OExpReq;
    std::string CidOri;
    platform::Currency Acres;
    std::string OrgExp;
    std::string Fone;
    platform::TDateTime Venda;  // date
    platform::TDateTime Hora;  // time
    std::string TipVenda;
    std::string TipoBilh;
    std::string SitBilh;
    platform::Currency Tarifa;
    platform::Currency Seguro;
    // Separate from Seguro, and missing from TMSGPA50_v2: a ticket copied into that layout and
    // back returns with this amount at its default, so carry it over separately if it matters.
    platform::Currency SeguroViagem;
    platform::Currency TaxaEmb;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::Currency ExcBag;
    // From here come the members shared with TMSGPA50Complemento, though not in its order: there
    // the intermediation and service-fee members precede DescontoValor, here they follow the
    // discounts. Copy between the two by name, since neighbouring members are often Currency and a
    // positional slip would still compile.
    platform::Currency TarifaReal;
    platform::Currency TarifaPromocional;
    platform::Currency DescontoValor;
    // Percentages use the same Currency type as amounts, so the type system does not tell the two
    // apart. Check the member name before adding or comparing: DescontoValor is an amount,
    // DescontoPercentagem a rate.
    platform::Currency DescontoPercentagem;
    platform::Currency DescontoAVistaValor;
    platform::Currency DescontoAVistaPercentual;
    int32_t Viagem_Id = 0;
    platform::Currency IntermediacaoValor;
    platform::Currency IntermediacaoPercentagem;
    platform::Currency TaxaServicoValor;
    platform::Currency TaxaServicoPercentagem;
    std::string TarifaTipo;
    platform::Currency ValorTotalPago;
    std::string DescontoMsgPassagem;
    platform::Currency DescontoBeneficio;
    std::string Seccionamento_UF_ICMS;
    platform::Currency ICMSValor;
    platform::Currency ICMSPercentagem;
    platform::Currency OutrosTributosValor;
    std::string IDAmigo;
    int32_t Pessoa_Id = 0;
    int32_t Desconto_Id = 0;
    // Held besides CodOrig and CodDes, not in place of them. Nothing in this class keeps the two
    // pairs equal, so code that changes a stop must decide about both; TMSGPA50_v2 has only the
    // CodOrig and CodDes pair.
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    platform::Currency DescontoRecurso;
    platform::Currency DescontoAutorizado;
    platform::Currency DescontoCupomDesconto;
    platform::Currency DescontoLimite;
    platform::Currency DescontoEfetivo;
    platform::TDateTime DataDigit;  // date
    std::string CupomDesconto;
    std::string Operador;
    std::string OpConfir;
    std::string OpDigit;
    std::string OpResv;
    platform::TDateTime DataConfir;  // date
    platform::TDateTime HoraConfir;  // time
    std::string ModRMD;
    std::string SerieRMD;
    std::string NumRMD;
    std::string Classe;
    std::string TipLin;
    std::string TipoSI;
    std::string CatViag;
    int32_t MotViag = 0;
    std::string FormasDePagamento;
    // These four are double, unlike ICMSValor, ICMSPercentagem and OutrosTributosValor, which are
    // Currency. Binary fractions are inexact (0.1 + 0.2 is not equal to 0.3 in double), so compare
    // them with a tolerance or after rounding. Setting one group does not update the other.
    double ICMS = 0;
    double Outros = 0;
    double PercICMS = 0;
    double PercOutros = 0;
    // Despite its name this holds no day, so comparing it with a full date and time gives a
    // meaningless answer. Even between times of day midnight matters: a limit of 00:10 is
    // numerically below 23:50, although it may fall twenty minutes later.
    platform::TDateTime DataHoraEmissaoLimite;  // time
    // An integer rather than a bool, as are Informatizado and PDV below. Keep the type when
    // touching them, because the member type is part of what the transfer list describes to the
    // other side.
    int32_t JaRemarcada = 0;
    int32_t UFEmbarque_Id = 0;
    int32_t UFDesembarque_Id = 0;
    // These four repeat the Empresa, Modelo, Serie and Bilhete parts of a ticket identity for the
    // contract ticket, apart from the same four members at the top, which identify this ticket.
    // Fill them as a set, since a number without its series is ambiguous.
    std::string Contrato_BilheteEmpresa;
    std::string Contrato_BilheteModelo;
    std::string Contrato_BilheteSerie;
    std::string Contrato_BilheteNumero;
    int32_t Venda_Id = 0;
    int32_t PassagemVinculada_Id = 0;
    std::string TipoDescricao;
    int32_t Informatizado = 0;
    int32_t PDV = 0;
    std::string TrocaTitularidade_Usuario;
    int32_t Passageiro_Id = 0;
};

// The list names all 109 members in declaration order. A member added to the class but not here
// still compiles and works locally, yet is not part of the described object, so change both
// together and keep the order the other side expects.
VELUMAR_TRANSFER(TMSGPA50, "uTipo", Id, Codigo, Modelo, Empresa, Serie, Bilhete, CodLin, Linha,
                 Agencia, Saida, HorInic, Viagem, HorPart, Sentido, Categ, Poltrona, CodOrig,
                 CodDes, CodEmb, Desemb, CodAgExt, CodOAg, NomePass, NumDoc, Tipo, Desconto, NumReq,
                 OExpReq, CidOri, Acres, OrgExp, Fone, Venda, Hora, TipVenda, TipoBilh, SitBilh,
                 Tarifa, Seguro, SeguroViagem, TaxaEmb, Pedagio, Balsa, ExcBag, TarifaReal,
                 TarifaPromocional, DescontoValor, DescontoPercentagem, DescontoAVistaValor,
                 DescontoAVistaPercentual, Viagem_Id, IntermediacaoValor, IntermediacaoPercentagem,
                 TaxaServicoValor, TaxaServicoPercentagem, TarifaTipo, ValorTotalPago,
                 DescontoMsgPassagem, DescontoBeneficio, Seccionamento_UF_ICMS, ICMSValor,
                 ICMSPercentagem, OutrosTributosValor, IDAmigo, Pessoa_Id, Desconto_Id,
                 Origem_Codigo, Destino_Codigo, DescontoRecurso, DescontoAutorizado,
                 DescontoCupomDesconto, DescontoLimite, DescontoEfetivo, DataDigit, CupomDesconto,
                 Operador, OpConfir, OpDigit, OpResv, DataConfir, HoraConfir, ModRMD, SerieRMD,
                 NumRMD, Classe, TipLin, TipoSI, CatViag, MotViag, FormasDePagamento, ICMS, Outros,
                 PercICMS, PercOutros, DataHoraEmissaoLimite, JaRemarcada, UFEmbarque_Id,
                 UFDesembarque_Id, Contrato_BilheteEmpresa, Contrato_BilheteModelo,
                 Contrato_BilheteSerie, Contrato_BilheteNumero, Venda_Id, PassagemVinculada_Id,
                 TipoDescricao, Informatizado, PDV, TrocaTitularidade_Usuario, Passageiro_Id)

// The complement row of a ticket (fares, discounts, taxes and the passenger behind it).
class TMSGPA50Complemento {
public:
    // Holds the ticket's key; the complement has no Id of its own. This member and
    // PassageiroDataNascimento are the two without a namesake in TMSGPA50, where the ticket key is
    // simply Id; the other 23 can be copied by name.
    int32_t MSGPA50_Id = 0;
    int32_t Viagem_Id = 0;
    platform::Currency TarifaReal;
    platform::Currency TarifaPromocional;
    platform::Currency IntermediacaoValor;
    platform::Currency IntermediacaoPercentagem;
    platform::Currency TaxaServicoValor;
    platform::Currency TaxaServicoPercentagem;
    std::string TarifaTipo;
    platform::Currency ValorTotalPago;
    platform::Currency DescontoValor;
    platform::Currency DescontoPercentagem;
    std::string DescontoMsgPassagem;
    platform::Currency DescontoBeneficio;
    std::string Seccionamento_UF_ICMS;
    platform::Currency ICMSValor;
    platform::Currency ICMSPercentagem;
    platform::Currency OutrosTributosValor;
    std::string IDAmigo;
    int32_t Pessoa_Id = 0;
    int32_t Desconto_Id = 0;
    std::string Origem_Codigo;
    std::string Destino_Codigo;
    int32_t Passageiro_Id = 0;
    // Has no counterpart in TMSGPA50 or TMSGPA50_v2, so merging a complement into either ticket
    // layout drops the birth date. Read it from this class before the complement is discarded.
    platform::TDateTime PassageiroDataNascimento;
};

VELUMAR_TRANSFER(TMSGPA50Complemento, "uTipo", MSGPA50_Id, Viagem_Id, TarifaReal, TarifaPromocional,
                 IntermediacaoValor, IntermediacaoPercentagem, TaxaServicoValor,
                 TaxaServicoPercentagem, TarifaTipo, ValorTotalPago, DescontoValor,
                 DescontoPercentagem, DescontoMsgPassagem, DescontoBeneficio, Seccionamento_UF_ICMS,
                 ICMSValor, ICMSPercentagem, OutrosTributosValor, IDAmigo, Pessoa_Id, Desconto_Id,
                 Origem_Codigo, Destino_Codigo, Passageiro_Id, PassageiroDataNascimento)

// The same ticket in the order the BP-e confirmations send it: no SeguroViagem, cash
// discounts, ICMSPercentagem, Origem/Destino_Codigo, TrocaTitularidade_Usuario or
// Passageiro_Id; IntermedicacoPercentagem is the wire name clients use for the
// intermediation percentage and is kept as it is.
class TMSGPA50_v2 {
public:
    // This class is unrelated to TMSGPA50 as far as C++ is concerned: there is no inheritance or
    // conversion, so moving a ticket between them is a member-by-member copy. Of the 109 members
    // there, eight are absent here and one is new, which gives the 102 below.
    int32_t Id = 0;
    std::string Codigo;
    std::string Modelo;
    std::string Empresa;
    std::string Serie;
    std::string Bilhete;
    std::string CodLin;
    std::string Linha;
    std::string Agencia;
    platform::TDateTime Saida;  // date
    platform::TDateTime HorInic;  // time
    platform::TDateTime Viagem;  // date
    platform::TDateTime HorPart;  // time
    std::string Sentido;
    std::string Categ;
    std::string Poltrona;
    std::string CodOrig;
    std::string CodDes;
    std::string CodEmb;
    std::string Desemb;
    std::string CodAgExt;
    std::string CodOAg;
    std::string NomePass;
    std::string NumDoc;
    std::string Tipo;
    platform::Currency Desconto;
    std::string NumReq;
    std::string OExpReq;
    std::string CidOri;
    platform::Currency Acres;
    std::string OrgExp;
    std::string Fone;
    platform::TDateTime Venda;  // date
    platform::TDateTime Hora;  // time
    std::string TipVenda;
    std::string TipoBilh;
    std::string SitBilh;
    platform::Currency Tarifa;
    platform::Currency Seguro;
    platform::Currency TaxaEmb;
    platform::Currency Pedagio;
    platform::Currency Balsa;
    platform::Currency ExcBag;
    // The discount order differs from TMSGPA50: DescontoCupomDesconto comes after DescontoEfetivo
    // here, but before DescontoLimite there. All five are Currency, so a copy made by position
    // would exchange amounts without a compile error.
    platform::Currency DescontoRecurso;
    platform::Currency DescontoAutorizado;
    platform::Currency DescontoLimite;
    platform::Currency DescontoEfetivo;
    platform::Currency DescontoCupomDesconto;
    std::string CupomDesconto;
    // The one member with no equivalent in TMSGPA50. When a record is built from that class it
    // stays at its default unless the caller supplies the percentage from elsewhere.
    platform::Currency CupomDescontoPercentual;
    platform::TDateTime DataDigit;  // date
    std::string Operador;
    std::string OpConfir;
    std::string OpDigit;
    std::string OpResv;
    platform::TDateTime DataConfir;  // date
    platform::TDateTime HoraConfir;  // time
    std::string ModRMD;
    std::string SerieRMD;
    std::string NumRMD;
    std::string Classe;
    std::string TipLin;
    std::string TipoSI;
    std::string CatViag;
    int32_t MotViag = 0;
    int32_t Desconto_Id = 0;
    std::string FormasDePagamento;
    double ICMS = 0;
    double Outros = 0;
    double PercICMS = 0;
    double PercOutros = 0;
    platform::TDateTime DataHoraEmissaoLimite;  // time
    int32_t JaRemarcada = 0;
    int32_t UFEmbarque_Id = 0;
    int32_t UFDesembarque_Id = 0;
    int32_t Pessoa_Id = 0;
    std::string IDAmigo;
    std::string Contrato_BilheteEmpresa;
    std::string Contrato_BilheteModelo;
    std::string Contrato_BilheteSerie;
    std::string Contrato_BilheteNumero;
    int32_t Venda_Id = 0;
    int32_t PassagemVinculada_Id = 0;
    std::string TipoDescricao;
    int32_t Informatizado = 0;
    int32_t PDV = 0;
    // The block of fare and tax members starts here, at the end, instead of following ExcBag as in
    // TMSGPA50. Pessoa_Id, IDAmigo and Desconto_Id are not in this block; they stand further up.
    int32_t Viagem_Id = 0;
    platform::Currency TarifaReal;
    platform::Currency TarifaPromocional;
    std::string TarifaTipo;
    platform::Currency ValorTotalPago;
    platform::Currency DescontoValor;
    platform::Currency DescontoPercentagem;
    std::string DescontoMsgPassagem;
    platform::Currency DescontoBeneficio;
    std::string Seccionamento_UF_ICMS;
    platform::Currency ICMSValor;
    platform::Currency OutrosTributosValor;
    platform::Currency IntermediacaoValor;
    // Must be mapped by hand from IntermediacaoPercentagem, because a copy that pairs members by
    // identical name finds no match and leaves it at its default.
    platform::Currency IntermedicacoPercentagem;
    platform::Currency TaxaServicoValor;
    platform::Currency TaxaServicoPercentagem;
};

// Each name is taken from the member itself, so correcting a spelling in the class also forces a
// change here and alters the name clients see. Treat both the names and their order as a contract.
VELUMAR_TRANSFER(TMSGPA50_v2, "uTipo", Id, Codigo, Modelo, Empresa, Serie, Bilhete, CodLin, Linha,
                 Agencia, Saida, HorInic, Viagem, HorPart, Sentido, Categ, Poltrona, CodOrig,
                 CodDes, CodEmb, Desemb, CodAgExt, CodOAg, NomePass, NumDoc, Tipo, Desconto, NumReq,
                 OExpReq, CidOri, Acres, OrgExp, Fone, Venda, Hora, TipVenda, TipoBilh, SitBilh,
                 Tarifa, Seguro, TaxaEmb, Pedagio, Balsa, ExcBag, DescontoRecurso,
                 DescontoAutorizado, DescontoLimite, DescontoEfetivo, DescontoCupomDesconto,
                 CupomDesconto, CupomDescontoPercentual, DataDigit, Operador, OpConfir, OpDigit,
                 OpResv, DataConfir, HoraConfir, ModRMD, SerieRMD, NumRMD, Classe, TipLin, TipoSI,
                 CatViag, MotViag, Desconto_Id, FormasDePagamento, ICMS, Outros, PercICMS,
                 PercOutros, DataHoraEmissaoLimite, JaRemarcada, UFEmbarque_Id, UFDesembarque_Id,
                 Pessoa_Id, IDAmigo, Contrato_BilheteEmpresa, Contrato_BilheteModelo,
                 Contrato_BilheteSerie, Contrato_BilheteNumero, Venda_Id, PassagemVinculada_Id,
                 TipoDescricao, Informatizado, PDV, Viagem_Id, TarifaReal, TarifaPromocional,
                 TarifaTipo, ValorTotalPago, DescontoValor, DescontoPercentagem,
                 DescontoMsgPassagem, DescontoBeneficio, Seccionamento_UF_ICMS, ICMSValor,
                 OutrosTributosValor, IntermediacaoValor, IntermedicacoPercentagem,
                 TaxaServicoValor, TaxaServicoPercentagem)

// Series and number computed for a new BP-e or voucher ticket.
class TBPe_Bilhete {
public:
    // No company member is present, so these four values do not form the full identity that
    // TEmissaoBPe carries; the caller has to keep the company next to them.
    std::string Codigo;
    std::string Modelo;
    std::string Serie;
    // A number kept as text keeps leading zeros but sorts as text: "9" comes after "10". Convert
    // before computing a next number or a maximum.
    std::string Bilhete;
};

VELUMAR_TRANSFER(TBPe_Bilhete, "uTipo", Codigo, Modelo, Serie, Bilhete)

// Fiscal answer of one BP-e: contingency, rejection, authority message, access key and protocol.
class TDadosBPe {
public:
    // A newly built object has this flag false and both rejection strings empty, which looks the
    // same as an answer with no problem. Check that ChaveAcesso or Protocolo has been filled
    // before reading the absence of a rejection as success.
    bool eContingencia = false;
    int32_t BPe_Id = 0;
    int32_t EventoTipo = 0;
    std::string RejeicaoCodigo;
    std::string RejeicaoMotivo;
    std::string MsgFisco;
    std::string MsgRetorno;
    std::string CodigoRetorno;
    std::string ChaveAcesso;
    std::string Protocolo;
    platform::TDateTime DataHoraAutorizacao;
    platform::TDateTime DataHoraContingencia;
};

VELUMAR_TRANSFER(TDadosBPe, "uTipo", eContingencia, BPe_Id, EventoTipo, RejeicaoCodigo,
                 RejeicaoMotivo, MsgFisco, MsgRetorno, CodigoRetorno, ChaveAcesso, Protocolo,
                 DataHoraAutorizacao, DataHoraContingencia)

// Request to issue, print or retransmit the BP-e of one ticket.
class TEmissaoBPe {
public:
    // The ticket is named twice, by id and by the code, company, model, series and number that
    // follow. The class does not check that they agree, so fill them from the same ticket record.
    int32_t Passagem_Id = 0;
    std::string Passagem_Codigo;
    std::string Passagem_Empresa;
    std::string Passagem_Modelo;
    std::string Passagem_Serie;
    std::string Passagem_Bilhete;
    // Three independent flags rather than one enumeration: all false is the starting state, and
    // the type also permits several to be true at once. The caller must set the combination it
    // intends.
    bool eImpressao = false;
    bool eReImpressao = false;
    bool eRetransmissao = false;
    // Held by value, so each request owns its fiscal data and copying the request copies it too. A
    // change made to a copy does not reach the original; pass a reference when the caller must see
    // the result.
    TDadosBPe DadosBPe;
    bool ImprimeSeguroViagem = false;
    bool Log = false;
    int32_t Usuario_Id = 0;
    bool SalvarXML = false;
    bool SalvarJSON = false;
    int32_t MetodoSSL = 0;
    std::string VOUCHERMsgQRCodeEmbarqueRO;
    std::string URLQRCodeVoucher;
    std::string NomeImpressora;
    int32_t TipoAmbiente = 0;
    std::string URL;
    // Print choices start false, here and in ImprimeSeguroViagem above, so a request asks for none
    // of these parts until the caller turns them on one by one.
    bool ImprimeReciboDeCompra = false;
    bool ImprimeIntermediacaoCupomEmbarque = false;
    bool ImprimePrimeiraVia = false;
    bool ImprimeSegundaVia = false;
    std::string ArquivoDABPe;
};

VELUMAR_TRANSFER(TEmissaoBPe, "uTipo", Passagem_Id, Passagem_Codigo, Passagem_Empresa,
                 Passagem_Modelo, Passagem_Serie, Passagem_Bilhete, eImpressao, eReImpressao,
                 eRetransmissao, DadosBPe, ImprimeSeguroViagem, Log, Usuario_Id, SalvarXML,
                 SalvarJSON, MetodoSSL, VOUCHERMsgQRCodeEmbarqueRO, URLQRCodeVoucher,
                 NomeImpressora, TipoAmbiente, URL, ImprimeReciboDeCompra,
                 ImprimeIntermediacaoCupomEmbarque, ImprimePrimeiraVia, ImprimeSegundaVia,
                 ArquivoDABPe)

// Access key of one seat's BP-e, with the ticket identity and stops.
class TDadosChaveAcesso {
public:
    // An integer seat that defaults to 0, so an unfilled record reads as seat 0 instead of showing
    // that no seat was given.
    int32_t Poltrona = 0;
    std::string ChaveAcesso;
    std::string EmpresaNomeUsual;
    std::string BilheteSerie;
    std::string BilheteModelo;
    // Destination is declared before origin, the reverse of TMSGPA50, and both are strings. Assign
    // by name: positional brace initialisation would accept the two stops exchanged.
    std::string Destino_Codigo;
    std::string BilheteNumero;
    std::string Origem_Codigo;
    std::string BilheteEmpresa;
};

// The _F form puts the F prefix on the wire names, so ChaveAcesso travels as "FChaveAcesso" while
// code still writes ChaveAcesso. Switching to the plain macro would rename each field for the
// other side.
VELUMAR_TRANSFER_F(TDadosChaveAcesso, "uTipo", Poltrona, ChaveAcesso, EmpresaNomeUsual,
                   BilheteSerie, BilheteModelo, Destino_Codigo, BilheteNumero, Origem_Codigo,
                   BilheteEmpresa)

// The issuing company as the second copy prints it.
class TPessoaEmpresa {
public:
    std::string Nome;
    std::string NomeUsual;
    std::string CNPJ;
    std::string InscEstadual;
    std::string Endereco;
    std::string Complemento;
    // As an integer this cannot hold a house number such as "12A", and 0 stands equally for a
    // missing number. Any such suffix has to go in a text member.
    int32_t Numero = 0;
    std::string Bairro;
    std::string Telefone;
    std::string CEP;
    std::string Cidade;
    std::string UF;
    std::string UF_Sigla;
};

VELUMAR_TRANSFER(TPessoaEmpresa, "uTipo", Nome, NomeUsual, CNPJ, InscEstadual, Endereco,
                 Complemento, Numero, Bairro, Telefone, CEP, Cidade, UF, UF_Sigla)

// Print data of a ticket's second copy: company, ticket, and the ticket it replaced.
class TSegundaViaBilhete {
public:
    // Being held by value, this type and TMSGPA50 must be fully defined above this class. Two
    // complete tickets make the object large, so pass it by reference where a copy is not needed.
    TPessoaEmpresa PessoaEmpresa;
    TMSGPA50 DadosPassagem;
    std::string Prefixo;
    // DadosPassagem has its own FormasDePagamento and Venda_Id. The outer members are separate
    // storage, so updating one side leaves the other unchanged.
    std::string FormasDePagamento;
    int32_t ALP_Id = 0;
    int32_t Venda_Id = 0;
    // A double, although the ticket amounts inside DadosPassagem are mostly Currency. Round before
    // comparing this total with a sum of those amounts.
    double Total = 0;
    // Exists even when no ticket was replaced, so there is no null to test; an untouched one has
    // Id 0 and empty strings.
    TMSGPA50 DadosPassagemSubstituida;
};

// The prefix applies per class, not through nesting: the outer field travels as "FPessoaEmpresa",
// while the company inside it uses the plain list and keeps "Nome" without an F.
VELUMAR_TRANSFER_F(TSegundaViaBilhete, "uTipo", PessoaEmpresa, DadosPassagem, Prefixo,
                   FormasDePagamento, ALP_Id, Venda_Id, Total, DadosPassagemSubstituida)

// Cancellation of a whole point-of-sale sale.
class TVendaCancelamento {
public:
    platform::TDateTime DataOperacao;
    std::string Obs;
    int32_t Venda_Id = 0;
    // Separate from DataOperacao although both are TDateTime; setting one leaves the other at its
    // default, so record both when registering a cancellation.
    platform::TDateTime HoraOperacao;
    int32_t Id = 0;
    int32_t Usuario_Id = 0;
};

VELUMAR_TRANSFER_F(TVendaCancelamento, "uTipo", DataOperacao, Obs, Venda_Id, HoraOperacao, Id,
                   Usuario_Id)

// Bank account or PIX key a refund is paid to.
class TContaReembolso {
public:
    std::string Banco;
    // TipoReembolso, TipoConta and TipoChave are bare integers with no enumeration, so the
    // compiler does not reject an unknown value. Bank members and ChavePix coexist, and the class
    // does not enforce that only one route is filled.
    int32_t TipoReembolso = 0;
    std::string ChavePix;
    int32_t TipoConta = 0;
    std::string Conta;
    int32_t TipoChave = 0;
    std::string Agencia;
    int32_t Pessoa_Id = 0;
    int32_t Id = 0;
    int32_t VendaPagamentoReembolso_Id = 0;
};

VELUMAR_TRANSFER_F(TContaReembolso, "uTipo", Banco, TipoReembolso, ChavePix, TipoConta, Conta,
                   TipoChave, Agencia, Pessoa_Id, Id, VendaPagamentoReembolso_Id)

// Refund of tickets: query filters and confirmation data.
class TDevolucaoPassagemV2 {
public:
    // A filter left out and a filter set to 0 look identical in these integer members, just as an
    // unset bool below looks like a deliberate false.
    int32_t AgenciaEmitente_Id = 0;
    int32_t AgenteEmitente_Id = 0;
    int32_t DevolucaoPassagemTipo_Id = 0;
    int32_t PessoaCliente_Id = 0;
    std::string PessoaCliente_nome;
    std::string PessoaCliente_doc;
    bool DevolverTaxaEmbarque = false;
    bool CobrarMulta = false;
    std::string Observacao;
    std::string Situacao;
    int32_t Numero = 0;
    // Text, not bool, as is Automatica: an empty string is a third state besides yes and no, so
    // test the content explicitly.
    std::string Confirmado;
    std::string Automatica;
    // The period limits are strings, so the class does not validate them. Comparing them as text
    // follows the calendar only if the year comes first; day-first text would sort by day.
    std::string DataRegistro_Inicial;
    std::string DataRegistro_Final;
    bool RestituirCarteiraDigital = false;
};

VELUMAR_TRANSFER(TDevolucaoPassagemV2, "uTipo", AgenciaEmitente_Id, AgenteEmitente_Id,
                 DevolucaoPassagemTipo_Id, PessoaCliente_Id, PessoaCliente_nome, PessoaCliente_doc,
                 DevolverTaxaEmbarque, CobrarMulta, Observacao, Situacao, Numero, Confirmado,
                 Automatica, DataRegistro_Inicial, DataRegistro_Final, RestituirCarteiraDigital)

// Answer of the virtual boarding-fee (QR code) services.
class TRespostaEmbarqueVirtual {
public:
    std::string Erro;
    std::string Bilhete;
    int32_t Codigo = 0;
    std::string Mensagem;
    std::string TarifaDescricao;
    // Starts false, so an answer that was never filled counts as a failure even though Erro is
    // still empty. Test Ok rather than inferring success from an empty Erro.
    bool Ok = false;
};

VELUMAR_TRANSFER(TRespostaEmbarqueVirtual, "uTipo", Erro, Bilhete, Codigo, Mensagem,
                 TarifaDescricao, Ok)

// Ticket counts per company, entries in step by position (a plain record, not marshalled).
struct TPassagemEmpresaQtd {
    // Entry i here belongs to entry i of Qtd, so sorting or removing in one array requires the
    // same move in the other. Valid indexes run from 0 to 10, operator[] does not check them, and
    // no member records how many entries are in use.
    std::array<std::string, 11> Empresa;
    // The empty braces set all eleven counters to zero; without them a local record would hold
    // indeterminate values and increments would start from garbage.
    std::array<int32_t, 11> Qtd{};
};
