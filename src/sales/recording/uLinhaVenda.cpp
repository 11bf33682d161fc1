// uLinhaVenda: the sale packet's row as typed values and the form key (uLinhaVenda.h).
#include "sales/recording/uLinhaVenda.h"

#include "base/KaUtils.h"
#include "platform/core/Text.h"
#include "platform/db/DataSet.h"
#include "platform/db/Query.h"

// Reads a text column in one of two ways, picked by textosExigidos_. When it is set, the column is
// taken through FieldByName as a needed one and AsString is called with no NULL test here. When it
// is not set, the column is looked for, and an absent column and a NULL both give an empty string.
// A caller therefore cannot tell absent, NULL and empty apart by this result; Nulo, Tem and
// Preenchido exist for that.
std::string TLinhaVenda::Texto(const char* Coluna) const {
    if (textosExigidos_) return pacote_.FieldByName(Coluna).AsString();
    // FindField may give a null pointer, so f is tested before IsNull is called on it; the order
    // of the two tests matters.
    platform::Field* f = pacote_.FindField(Coluna);
    return f && !f->IsNull() ? f->AsString() : std::string();
}

// Reads a needed money column, with NULL counted as zero so that sums over the row need no test of
// their own. A NULL price and a stored 0.00 come out the same; where the difference matters, use a
// getter that returns an optional.
platform::Currency TLinhaVenda::Valor(const char* Coluna) const {
    platform::Field& f = pacote_.FieldByName(Coluna);
    return f.IsNull() ? platform::Currency() : f.AsCurrency();
}

// Reads a needed integer column, with NULL given as 0. For an id this makes 0 the mark of "none".
// The value is narrowed to 32 bits by the cast, so the column has to hold values in that range.
int32_t TLinhaVenda::Inteiro(const char* Coluna) const {
    platform::Field& f = pacote_.FieldByName(Coluna);
    return f.IsNull() ? 0 : int32_t(f.AsInteger());
}

// Reads a needed flag. The NULL test comes first and cuts the expression short, so NULL is false
// and AsBoolean is called just for a filled column.
bool TLinhaVenda::Logico(const char* Coluna) const {
    platform::Field& f = pacote_.FieldByName(Coluna);
    return !f.IsNull() && f.AsBoolean();
}

// Unlike Valor and Inteiro, this makes no NULL test, so what a NULL date gives is left to
// AsDateTime. Where a date may be missing, ask Nulo first or read it through Preenchido.
platform::TDateTime TLinhaVenda::DataHora(const char* Coluna) const { return pacote_.FieldByName(Coluna).AsDateTime(); }
bool TLinhaVenda::Nulo(const char* Coluna) const { return pacote_.FieldByName(Coluna).IsNull(); }
// Takes the column as a plain double, again with no NULL test; it serves the getter that needs a
// date's numeric value instead of a TDateTime.
double TLinhaVenda::Numero(const char* Coluna) const { return pacote_.FieldByName(Coluna).AsFloat(); }
// Tells whether the packet carries the column at all and says nothing of its content: a column
// that is there but NULL still gives true.
bool TLinhaVenda::Tem(const char* Coluna) const { return pacote_.FindField(Coluna) != nullptr; }

// Reads an optional column with the Field getter passed as Como, from which T is deduced; passing
// AsCurrency, for example, gives an optional Currency. Absent and NULL both become nullopt, while
// a stored 0, false or empty text is a value. Como must be a const getter without parameters. The
// lookup does not depend on textosExigidos_, so texts read this way are optional in both modes.
template <class T>
std::optional<T> TLinhaVenda::Preenchido(const char* Coluna, T (platform::Field::*Como)() const) const {
    platform::Field* f = pacote_.FindField(Coluna);
    // The pointer test has to stand first, since an absent column has no Field on which to ask for
    // NULL.
    if (!f || f->IsNull()) return std::nullopt;
    // Calls the chosen getter on this field through the member pointer; the result is wrapped in
    // the optional on return.
    return (f->*Como)();
}

// Looked for, then read as a needed column when it holds a value.
std::optional<platform::Currency> TLinhaVenda::ValorPreenchido(const char* Coluna) const {
    // This first lookup settles whether there is a value. Absent and NULL leave here as nullopt,
    // so the zero that Valor gives for NULL cannot be mistaken for a filled amount.
    platform::Field* f = pacote_.FindField(Coluna);
    if (!f || f->IsNull()) return std::nullopt;
    // Valor looks the column up a second time, by FieldByName. Its own NULL branch is not reached
    // from here, because NULL was turned away above.
    return Valor(Coluna);
}

// Present: its value, NULL reading false; absent: nullopt.
std::optional<bool> TLinhaVenda::LogicoPresente(const char* Coluna) const {
    // Keeps three outcomes that Preenchido would fold into two: no column gives nullopt, a NULL
    // column gives false, and a filled one gives its flag.
    platform::Field* f = pacote_.FindField(Coluna);
    if (!f) return std::nullopt;
    return !f->IsNull() && f->AsBoolean();
}

// Key and seat.
const std::string& TLinhaVenda::Sentido() const { return Lido(sentido_, [&] { return Texto("Sentido"); }); }
// Each getter hands Lido the member that belongs to it and a lambda that does the read, so the
// packet is touched when Lido runs the lambda. Texto returns by value while this getter returns a
// reference, so the text must live in the member and not in a temporary. A new getter needs a
// member of its own; sharing one between two readings of a column would mix their results.
const std::string& TLinhaVenda::Poltrona() const { return Lido(poltrona_, [&] { return Texto("Poltrona"); }); }
// Needed beside Poltrona because, when texts are not required, a NULL seat and an empty one both
// read as an empty string there.
bool TLinhaVenda::PoltronaNula() const { return Lido(poltronaNula_, [&] { return Nulo("Poltrona"); }); }
// The parts of the ticket key come out as the packet holds them, neither trimmed nor padded. The
// padding is a separate step, done by the functions in chaveformulario.
const std::string& TLinhaVenda::Bilhete_Empresa() const { return Lido(bilhete_Empresa_, [&] { return Texto("Bilhete_Empresa"); }); }
const std::string& TLinhaVenda::Bilhete_Modelo() const { return Lido(bilhete_Modelo_, [&] { return Texto("Bilhete_Modelo"); }); }
const std::string& TLinhaVenda::Bilhete_Serie() const { return Lido(bilhete_Serie_, [&] { return Texto("Bilhete_Serie"); }); }
const std::string& TLinhaVenda::Bilhete_Numero() const { return Lido(bilhete_Numero_, [&] { return Texto("Bilhete_Numero"); }); }
const std::string& TLinhaVenda::Empresa_Codigo() const { return Lido(empresa_Codigo_, [&] { return Texto("Empresa_Codigo"); }); }
// A NULL id reads as 0, so 0 has to be taken as no id.
int32_t TLinhaVenda::Semaforo_Id() const { return Lido(semaforo_Id_, [&] { return Inteiro("Semaforo_Id"); }); }
// NULL reads as false, so the permission holds just when the packet states it as true.
bool TLinhaVenda::PodeSobreporReserva() const { return Lido(podeSobreporReserva_, [&] { return Logico("PodeSobreporReserva"); }); }

// Trip.
int32_t TLinhaVenda::Viagem_Id() const { return Lido(viagem_Id_, [&] { return Inteiro("Viagem_Id"); }); }
// As with the other ids read by Inteiro, NULL and a stored 0 are the same to the caller.
int32_t TLinhaVenda::Conexao_Id() const { return Lido(conexao_Id_, [&] { return Inteiro("Conexao_Id"); }); }
const std::string& TLinhaVenda::Linha_Codigo() const { return Lido(linha_Codigo_, [&] { return Texto("Linha_Codigo"); }); }
const std::string& TLinhaVenda::Origem_Codigo() const { return Lido(origem_Codigo_, [&] { return Texto("Origem_Codigo"); }); }
const std::string& TLinhaVenda::Destino_Codigo() const { return Lido(destino_Codigo_, [&] { return Texto("Destino_Codigo"); }); }
const std::string& TLinhaVenda::Embarque_Codigo() const { return Lido(embarque_Codigo_, [&] { return Texto("Embarque_Codigo"); }); }
const std::string& TLinhaVenda::Desembarque_Codigo() const { return Lido(desembarque_Codigo_, [&] { return Texto("Desembarque_Codigo"); }); }
const std::string& TLinhaVenda::Categoria_Codigo() const { return Lido(categoria_Codigo_, [&] { return Texto("Categoria_Codigo"); }); }
// Read without a NULL test, so the caller must be sure that the packet fills it.
platform::TDateTime TLinhaVenda::DataHoraSaida() const { return Lido(dataHoraSaida_, [&] { return DataHora("DataHoraSaida"); }); }
platform::TDateTime TLinhaVenda::DataHoraViagem() const { return Lido(dataHoraViagem_, [&] { return DataHora("DataHoraViagem"); }); }
// DataHoraViagem and DataHoraViagemNumero do not test for NULL, so this is the question to ask
// before relying on either of them.
bool TLinhaVenda::DataHoraViagemNula() const { return Lido(dataHoraViagemNula_, [&] { return Nulo("DataHoraViagem"); }); }
// The same column as DataHoraViagem, taken as a double; it has a member of its own because the
// type differs.
double TLinhaVenda::DataHoraViagemNumero() const { return Lido(dataHoraViagemNumero_, [&] { return Numero("DataHoraViagem"); }); }
// nullopt covers both a packet without the column and a NULL in it. A column holding empty text
// still gives a value, so a caller who wants a real code must also test for empty.
const std::optional<std::string>& TLinhaVenda::Embarque_Alternativo() const { return Lido(embarque_Alternativo_, [&] { return Preenchido("Embarque_Alternativo", &platform::Field::AsString); }); }
const std::string& TLinhaVenda::MotivoViagem() const { return Lido(motivoViagem_, [&] { return Texto("MotivoViagem"); }); }

// Ticket kind.
const std::string& TLinhaVenda::Tipo() const { return Lido(tipo_, [&] { return Texto("Tipo"); }); }
const std::string& TLinhaVenda::TipoBilhete() const { return Lido(tipoBilhete_, [&] { return Texto("TipoBilhete"); }); }
const std::string& TLinhaVenda::ForcarTipoDeBilhete() const { return Lido(forcarTipoDeBilhete_, [&] { return Texto("ForcarTipoDeBilhete"); }); }
bool TLinhaVenda::MelhorIdade() const { return Lido(melhorIdade_, [&] { return Logico("MelhorIdade"); }); }
// The optional separates "not stated" from a stated false; testing it as a bool asks whether there
// is a value, not whether the flag is on, so it must be dereferenced for the flag.
const std::optional<bool>& TLinhaVenda::VoucherConfigurado() const { return Lido(voucherConfigurado_, [&] { return Preenchido("VoucherConfigurado", &platform::Field::AsBoolean); }); }
// For callers that need the column: NULL is false here, while an absent column is not provided
// for.
bool TLinhaVenda::VendaEmAberto() const { return Lido(vendaEmAberto_, [&] { return Logico("VendaEmAberto"); }); }
// For callers that can do without the column: absent and NULL both give nullopt, where
// VendaEmAberto would turn the NULL into false.
const std::optional<bool>& TLinhaVenda::VendaEmAbertoSeHouver() const { return Lido(vendaEmAbertoSeHouver_, [&] { return Preenchido("VendaEmAberto", &platform::Field::AsBoolean); }); }
const std::string& TLinhaVenda::Contrato_EmpresaCodigo() const { return Lido(contrato_EmpresaCodigo_, [&] { return Texto("Contrato_EmpresaCodigo"); }); }
// NULL reads as zero, so adding the surcharge, or taking off the discount below, changes nothing
// when the contract columns are not filled.
platform::Currency TLinhaVenda::Contrato_ValorAcrescimo() const { return Lido(contrato_ValorAcrescimo_, [&] { return Valor("Contrato_ValorAcrescimo"); }); }
platform::Currency TLinhaVenda::Contrato_ValorDesconto() const { return Lido(contrato_ValorDesconto_, [&] { return Valor("Contrato_ValorDesconto"); }); }
int32_t TLinhaVenda::Contrato_ItinerarioID() const { return Lido(contrato_ItinerarioID_, [&] { return Inteiro("Contrato_ItinerarioID"); }); }
// The same column as Contrato_ItinerarioID, read as text. NULL gives 0 in the integer form, but in
// this form it follows Texto, which gives an empty string when texts are not required.
const std::string& TLinhaVenda::Contrato_ItinerarioIDTexto() const { return Lido(contrato_ItinerarioIDTexto_, [&] { return Texto("Contrato_ItinerarioID"); }); }

// Passenger.
const std::string& TLinhaVenda::Passageiro_Nome() const { return Lido(passageiro_Nome_, [&] { return Texto("Passageiro_Nome"); }); }
const std::string& TLinhaVenda::Passageiro_OrgaoExp() const { return Lido(passageiro_OrgaoExp_, [&] { return Texto("Passageiro_OrgaoExp"); }); }
const std::string& TLinhaVenda::Passageiro_RG() const { return Lido(passageiro_RG_, [&] { return Texto("Passageiro_RG"); }); }
const std::string& TLinhaVenda::Passageiro_Telefone() const { return Lido(passageiro_Telefone_, [&] { return Texto("Passageiro_Telefone"); }); }
// Asks for the column alone, so true does not mean that there is a number: the text may still be
// NULL or empty. It matters most when textosExigidos_ is set, since Passageiro_Celular then takes
// the column as a needed one.
bool TLinhaVenda::TemPassageiro_Celular() const { return Lido(temPassageiro_Celular_, [&] { return Tem("Passageiro_Celular"); }); }
const std::string& TLinhaVenda::Passageiro_Celular() const { return Lido(passageiro_Celular_, [&] { return Texto("Passageiro_Celular"); }); }
// Goes through Preenchido and not DataHora, so a missing birth date is nullopt and never a date
// made from NULL.
const std::optional<platform::TDateTime>& TLinhaVenda::Passageiro_DataNascimento() const { return Lido(passageiro_DataNascimento_, [&] { return Preenchido("Passageiro_DataNascimento", &platform::Field::AsDateTime); }); }
int32_t TLinhaVenda::Pessoa_Id() const { return Lido(pessoa_Id_, [&] { return Inteiro("Pessoa_Id"); }); }
// Use this form where "no person" must differ from id 0; Pessoa_Id folds NULL into 0 and needs the
// column.
const std::optional<int32_t>& TLinhaVenda::Pessoa_IdSeHouver() const { return Lido(pessoa_IdSeHouver_, [&] { return Preenchido("Pessoa_Id", &platform::Field::AsInteger); }); }
int32_t TLinhaVenda::Passageiro_Id() const { return Lido(passageiro_Id_, [&] { return Inteiro("Passageiro_Id"); }); }
const std::optional<int32_t>& TLinhaVenda::Passageiro_IdSeHouver() const { return Lido(passageiro_IdSeHouver_, [&] { return Preenchido("Passageiro_Id", &platform::Field::AsInteger); }); }
const std::string& TLinhaVenda::IDAmigo() const { return Lido(iDAmigo_, [&] { return Texto("IDAmigo"); }); }
// Differs from IDAmigo in that empty text counts as a value, while absent and NULL do not,
// whatever textosExigidos_ says.
const std::optional<std::string>& TLinhaVenda::IDAmigoSeHouver() const { return Lido(iDAmigoSeHouver_, [&] { return Preenchido("IDAmigo", &platform::Field::AsString); }); }

// Prices.
platform::Currency TLinhaVenda::TarifaGravar() const { return Lido(tarifaGravar_, [&] { return Valor("TarifaGravar"); }); }
// The plain price getters go through Valor: the column is needed and NULL is zero. The forms
// ending in SeHouver further down read the same columns but leave a missing price as nullopt.
platform::Currency TLinhaVenda::TarifaReal() const { return Lido(tarifaReal_, [&] { return Valor("TarifaReal"); }); }
platform::Currency TLinhaVenda::TarifaPromocional() const { return Lido(tarifaPromocional_, [&] { return Valor("TarifaPromocional"); }); }
const std::string& TLinhaVenda::TarifaTipo() const { return Lido(tarifaTipo_, [&] { return Texto("TarifaTipo"); }); }
platform::Currency TLinhaVenda::TarifaTela() const { return Lido(tarifaTela_, [&] { return Valor("TarifaTela"); }); }
platform::Currency TLinhaVenda::TarifaPraticada() const { return Lido(tarifaPraticada_, [&] { return Valor("TarifaPraticada"); }); }
platform::Currency TLinhaVenda::Seguro() const { return Lido(seguro_, [&] { return Valor("Seguro"); }); }
platform::Currency TLinhaVenda::TaxaEmbarque() const { return Lido(taxaEmbarque_, [&] { return Valor("TaxaEmbarque"); }); }
// Pedagio reads through Valor, which takes the column as needed, so a caller that may get a packet
// without it asks here first. With the column there but NULL, this is true and Pedagio is zero.
bool TLinhaVenda::TemPedagio() const { return Lido(temPedagio_, [&] { return Tem("Pedagio"); }); }
platform::Currency TLinhaVenda::Pedagio() const { return Lido(pedagio_, [&] { return Valor("Pedagio"); }); }
platform::Currency TLinhaVenda::Adicional() const { return Lido(adicional_, [&] { return Valor("Adicional"); }); }
bool TLinhaVenda::TemBalsa() const { return Lido(temBalsa_, [&] { return Tem("Balsa"); }); }
platform::Currency TLinhaVenda::Balsa() const { return Lido(balsa_, [&] { return Valor("Balsa"); }); }
// Merges the two questions of TemBalsa and Balsa: it holds an amount just when the column is there
// and not NULL. A ferry charge stored as 0.00 is still an amount, so the optional is filled.
const std::optional<platform::Currency>& TLinhaVenda::BalsaPreenchida() const { return Lido(balsaPreenchida_, [&] { return ValorPreenchido("Balsa"); }); }
platform::Currency TLinhaVenda::Total() const { return Lido(total_, [&] { return Valor("Total"); }); }
platform::Currency TLinhaVenda::DescontoValor() const { return Lido(descontoValor_, [&] { return Valor("DescontoValor"); }); }
// A percentage, yet read as Currency like the amounts; the type does not tell the two apart, so
// take care not to add it to them.
platform::Currency TLinhaVenda::DescontoPercentagem() const { return Lido(descontoPercentagem_, [&] { return Valor("DescontoPercentagem"); }); }
const std::string& TLinhaVenda::DescontoMsgPassagem() const { return Lido(descontoMsgPassagem_, [&] { return Texto("DescontoMsgPassagem"); }); }
platform::Currency TLinhaVenda::DescontoBeneficio() const { return Lido(descontoBeneficio_, [&] { return Valor("DescontoBeneficio"); }); }
platform::Currency TLinhaVenda::DescontoLiquido() const { return Lido(descontoLiquido_, [&] { return Valor("DescontoLiquido"); }); }
// Lets a caller tell a net discount of zero from one the packet does not give; DescontoLiquido
// returns zero for a NULL.
const std::optional<platform::Currency>& TLinhaVenda::DescontoLiquidoSeHouver() const { return Lido(descontoLiquidoSeHouver_, [&] { return Preenchido("DescontoLiquido", &platform::Field::AsCurrency); }); }
int32_t TLinhaVenda::Desconto_Id() const { return Lido(desconto_Id_, [&] { return Inteiro("Desconto_Id"); }); }
const std::string& TLinhaVenda::CupomDesconto() const { return Lido(cupomDesconto_, [&] { return Texto("CupomDesconto"); }); }
// This column can be asked about in three ways: here for its presence, next as an amount with NULL
// as zero, and then as an optional that is empty for both absent and NULL.
bool TLinhaVenda::TemDescontoAVistaValor() const { return Lido(temDescontoAVistaValor_, [&] { return Tem("DescontoAVistaValor"); }); }
platform::Currency TLinhaVenda::DescontoAVistaValor() const { return Lido(descontoAVistaValor_, [&] { return Valor("DescontoAVistaValor"); }); }
const std::optional<platform::Currency>& TLinhaVenda::DescontoAVistaValorSeHouver() const { return Lido(descontoAVistaValorSeHouver_, [&] { return Preenchido("DescontoAVistaValor", &platform::Field::AsCurrency); }); }
bool TLinhaVenda::TemDescontoAVistaPercentual() const { return Lido(temDescontoAVistaPercentual_, [&] { return Tem("DescontoAVistaPercentual"); }); }
platform::Currency TLinhaVenda::DescontoAVistaPercentual() const { return Lido(descontoAVistaPercentual_, [&] { return Valor("DescontoAVistaPercentual"); }); }
platform::Currency TLinhaVenda::IntermediacaoValor() const { return Lido(intermediacaoValor_, [&] { return Valor("IntermediacaoValor"); }); }
platform::Currency TLinhaVenda::IntermediacaoPercentagem() const { return Lido(intermediacaoPercentagem_, [&] { return Valor("IntermediacaoPercentagem"); }); }
platform::Currency TLinhaVenda::TaxaServicoValor() const { return Lido(taxaServicoValor_, [&] { return Valor("TaxaServicoValor"); }); }
platform::Currency TLinhaVenda::TaxaServicoPercentagem() const { return Lido(taxaServicoPercentagem_, [&] { return Valor("TaxaServicoPercentagem"); }); }
// Optional, so a row without a calculation record is not confused with one whose record is empty
// text.
const std::optional<std::string>& TLinhaVenda::MemoriaDeCalculo() const { return Lido(memoriaDeCalculo_, [&] { return Preenchido("MemoriaDeCalculo", &platform::Field::AsString); }); }
int32_t TLinhaVenda::Precificacao_Id() const { return Lido(precificacao_Id_, [&] { return Inteiro("Precificacao_Id"); }); }

// Side records.
int32_t TLinhaVenda::ClasseTarifaria_Id() const { return Lido(classeTarifaria_Id_, [&] { return Inteiro("ClasseTarifaria_Id"); }); }
// The three readings of this column part on NULL: ClasseTarifaria_Id gives 0, this one gives
// nullopt, and TemClasseTarifaria_Id gives true, since the column is there.
const std::optional<int32_t>& TLinhaVenda::ClasseTarifaria_IdSeHouver() const { return Lido(classeTarifaria_IdSeHouver_, [&] { return Preenchido("ClasseTarifaria_Id", &platform::Field::AsInteger); }); }
bool TLinhaVenda::TemClasseTarifaria_Id() const { return Lido(temClasseTarifaria_Id_, [&] { return Tem("ClasseTarifaria_Id"); }); }
const std::string& TLinhaVenda::ClasseTarifaria_Tipo() const { return Lido(classeTarifaria_Tipo_, [&] { return Texto("ClasseTarifaria_Tipo"); }); }
platform::Currency TLinhaVenda::ClasseTarifaria_Percentual() const { return Lido(classeTarifaria_Percentual_, [&] { return Valor("ClasseTarifaria_Percentual"); }); }
platform::Currency TLinhaVenda::ClasseTarifaria_ValorAcrescimo() const { return Lido(classeTarifaria_ValorAcrescimo_, [&] { return Valor("ClasseTarifaria_ValorAcrescimo"); }); }
// This id has no plain form here, so callers must test the optional before using the value.
const std::optional<int32_t>& TLinhaVenda::CortesiaAutorizacao_Id() const { return Lido(cortesiaAutorizacao_Id_, [&] { return Preenchido("CortesiaAutorizacao_Id", &platform::Field::AsInteger); }); }
bool TLinhaVenda::VendaCasada() const { return Lido(vendaCasada_, [&] { return Logico("VendaCasada"); }); }
// nullopt means that the row does not say; VendaCasada answers false for a NULL and needs the
// column.
const std::optional<bool>& TLinhaVenda::VendaCasadaSeHouver() const { return Lido(vendaCasadaSeHouver_, [&] { return Preenchido("VendaCasada", &platform::Field::AsBoolean); }); }
int32_t TLinhaVenda::PassagemVendaCasada_Id() const { return Lido(passagemVendaCasada_Id_, [&] { return Inteiro("PassagemVendaCasada_Id"); }); }
const std::string& TLinhaVenda::VendaCasada_Empresa() const { return Lido(vendaCasada_Empresa_, [&] { return Texto("VendaCasada_Empresa"); }); }
const std::string& TLinhaVenda::VendaCasada_Modelo() const { return Lido(vendaCasada_Modelo_, [&] { return Texto("VendaCasada_Modelo"); }); }
const std::string& TLinhaVenda::VendaCasada_Serie() const { return Lido(vendaCasada_Serie_, [&] { return Texto("VendaCasada_Serie"); }); }
const std::string& TLinhaVenda::VendaCasada_Bilhete() const { return Lido(vendaCasada_Bilhete_, [&] { return Texto("VendaCasada_Bilhete"); }); }
bool TLinhaVenda::eOperacaoSimultanea() const { return Lido(eOperacaoSimultanea_, [&] { return Logico("eOperacaoSimultanea"); }); }
const std::optional<bool>& TLinhaVenda::eOperacaoSimultaneaSeHouver() const { return Lido(eOperacaoSimultaneaSeHouver_, [&] { return Preenchido("eOperacaoSimultanea", &platform::Field::AsBoolean); }); }
const std::string& TLinhaVenda::OperacaoSimultanea_TipoBilhete() const { return Lido(operacaoSimultanea_TipoBilhete_, [&] { return Texto("OperacaoSimultanea_TipoBilhete"); }); }
// The column's name starts with a lower-case e, as in the two getters below, while this getter's
// name leaves it out.
bool TLinhaVenda::TemEmissaoTrechoATrecho() const { return Lido(temEmissaoTrechoATrecho_, [&] { return Tem("eEmissaoTrechoATrecho"); }); }
bool TLinhaVenda::eEmissaoTrechoATrecho() const { return Lido(eEmissaoTrechoATrecho_, [&] { return Logico("eEmissaoTrechoATrecho"); }); }
const std::optional<bool>& TLinhaVenda::eEmissaoTrechoATrechoSeHouver() const { return Lido(eEmissaoTrechoATrechoSeHouver_, [&] { return Preenchido("eEmissaoTrechoATrecho", &platform::Field::AsBoolean); }); }
int32_t TLinhaVenda::PasseLivre_Id() const { return Lido(passeLivre_Id_, [&] { return Inteiro("PasseLivre_Id"); }); }
// Read through LogicoPresente and not Preenchido, so a NULL here is a filled optional holding
// false, and nullopt means just that the column is absent. The other optional flags give nullopt
// for NULL as well, so changing the helper would change what a NULL means.
const std::optional<bool>& TLinhaVenda::PasseLivre_Acompanhante() const { return Lido(passeLivre_Acompanhante_, [&] { return LogicoPresente("PasseLivre_Acompanhante"); }); }
platform::Currency TLinhaVenda::SeguroViagem() const { return Lido(seguroViagem_, [&] { return Valor("SeguroViagem"); }); }
// Filled even for an insurance of 0.00; test the amount as well where just a real charge counts.
const std::optional<platform::Currency>& TLinhaVenda::SeguroViagemSeHouver() const { return Lido(seguroViagemSeHouver_, [&] { return Preenchido("SeguroViagem", &platform::Field::AsCurrency); }); }
// True for a NULL id too, in which case Fidelidade_Id gives 0 and Fidelidade_IdSeHouver gives
// nullopt.
bool TLinhaVenda::TemFidelidade_Id() const { return Lido(temFidelidade_Id_, [&] { return Tem("Fidelidade_Id"); }); }
int32_t TLinhaVenda::Fidelidade_Id() const { return Lido(fidelidade_Id_, [&] { return Inteiro("Fidelidade_Id"); }); }
const std::optional<int32_t>& TLinhaVenda::Fidelidade_IdSeHouver() const { return Lido(fidelidade_IdSeHouver_, [&] { return Preenchido("Fidelidade_Id", &platform::Field::AsInteger); }); }
platform::Currency TLinhaVenda::Fidelidade_ValorDesconto() const { return Lido(fidelidade_ValorDesconto_, [&] { return Valor("Fidelidade_ValorDesconto"); }); }
platform::Currency TLinhaVenda::Fidelidade_Percentual() const { return Lido(fidelidade_Percentual_, [&] { return Valor("Fidelidade_Percentual"); }); }
const std::string& TLinhaVenda::Fidelidade_Descricao() const { return Lido(fidelidade_Descricao_, [&] { return Texto("Fidelidade_Descricao"); }); }

// Looked for by the checks and writers that take the row as it comes.
const std::optional<platform::Currency>& TLinhaVenda::TarifaGravarSeHouver() const { return Lido(tarifaGravarSeHouver_, [&] { return Preenchido("TarifaGravar", &platform::Field::AsCurrency); }); }
// Like the rest of this group, it never needs the column, so a check can run on a packet that
// lacks it. The caller decides what a missing value means; dereferencing without a test would be
// undefined behaviour.
const std::optional<platform::Currency>& TLinhaVenda::SeguroSeHouver() const { return Lido(seguroSeHouver_, [&] { return Preenchido("Seguro", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::TaxaEmbarqueSeHouver() const { return Lido(taxaEmbarqueSeHouver_, [&] { return Preenchido("TaxaEmbarque", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::PedagioSeHouver() const { return Lido(pedagioSeHouver_, [&] { return Preenchido("Pedagio", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::AdicionalSeHouver() const { return Lido(adicionalSeHouver_, [&] { return Preenchido("Adicional", &platform::Field::AsCurrency); }); }
// Gives the same outcomes as BalsaPreenchida for an absent, NULL or filled column, but reads the
// field once and keeps a member of its own.
const std::optional<platform::Currency>& TLinhaVenda::BalsaSeHouver() const { return Lido(balsaSeHouver_, [&] { return Preenchido("Balsa", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::TotalSeHouver() const { return Lido(totalSeHouver_, [&] { return Preenchido("Total", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::TarifaRealSeHouver() const { return Lido(tarifaRealSeHouver_, [&] { return Preenchido("TarifaReal", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::TarifaPromocionalSeHouver() const { return Lido(tarifaPromocionalSeHouver_, [&] { return Preenchido("TarifaPromocional", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::DescontoRecursoSeHouver() const { return Lido(descontoRecursoSeHouver_, [&] { return Preenchido("DescontoRecurso", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::DescontoEfetivoSeHouver() const { return Lido(descontoEfetivoSeHouver_, [&] { return Preenchido("DescontoEfetivo", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::DescontoAutorizadoSeHouver() const { return Lido(descontoAutorizadoSeHouver_, [&] { return Preenchido("DescontoAutorizado", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::DescontoLimiteSeHouver() const { return Lido(descontoLimiteSeHouver_, [&] { return Preenchido("DescontoLimite", &platform::Field::AsCurrency); }); }
// This discount is offered just in optional form, unlike the four before it, which also have plain
// getters that read NULL as zero.
const std::optional<platform::Currency>& TLinhaVenda::DescontoCupomDescontoValorSeHouver() const { return Lido(descontoCupomDescontoValorSeHouver_, [&] { return Preenchido("DescontoCupomDescontoValor", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::Fidelidade_ValorDescontoSeHouver() const { return Lido(fidelidade_ValorDescontoSeHouver_, [&] { return Preenchido("Fidelidade_ValorDesconto", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::IntermediacaoValorSeHouver() const { return Lido(intermediacaoValorSeHouver_, [&] { return Preenchido("IntermediacaoValor", &platform::Field::AsCurrency); }); }
const std::optional<platform::Currency>& TLinhaVenda::TaxaServicoValorSeHouver() const { return Lido(taxaServicoValorSeHouver_, [&] { return Preenchido("TaxaServicoValor", &platform::Field::AsCurrency); }); }
// The optional forms of the ticket key tell a part that was not given from one given as empty
// text. They do not pad either, so the value still has to go through chaveformulario where the
// padded form is wanted.
const std::optional<std::string>& TLinhaVenda::Bilhete_EmpresaSeHouver() const { return Lido(bilhete_EmpresaSeHouver_, [&] { return Preenchido("Bilhete_Empresa", &platform::Field::AsString); }); }
const std::optional<std::string>& TLinhaVenda::Bilhete_ModeloSeHouver() const { return Lido(bilhete_ModeloSeHouver_, [&] { return Preenchido("Bilhete_Modelo", &platform::Field::AsString); }); }
const std::optional<std::string>& TLinhaVenda::Bilhete_SerieSeHouver() const { return Lido(bilhete_SerieSeHouver_, [&] { return Preenchido("Bilhete_Serie", &platform::Field::AsString); }); }
const std::optional<std::string>& TLinhaVenda::Bilhete_NumeroSeHouver() const { return Lido(bilhete_NumeroSeHouver_, [&] { return Preenchido("Bilhete_Numero", &platform::Field::AsString); }); }
const std::optional<std::string>& TLinhaVenda::Passageiro_NomeSeHouver() const { return Lido(passageiro_NomeSeHouver_, [&] { return Preenchido("Passageiro_Nome", &platform::Field::AsString); }); }
const std::optional<std::string>& TLinhaVenda::Passageiro_TelefoneSeHouver() const { return Lido(passageiro_TelefoneSeHouver_, [&] { return Preenchido("Passageiro_Telefone", &platform::Field::AsString); }); }
const std::optional<std::string>& TLinhaVenda::CupomDescontoSeHouver() const { return Lido(cupomDescontoSeHouver_, [&] { return Preenchido("CupomDesconto", &platform::Field::AsString); }); }

// The client packet's ticket issue.
const std::optional<int32_t>& TLinhaVenda::Viagem_IdSeHouver() const { return Lido(viagem_IdSeHouver_, [&] { return Preenchido("Viagem_Id", &platform::Field::AsInteger); }); }
// Reads the Poltrona column as an integer, with NULL as 0; PoltronaNula tells that case from a
// stored 0.
int32_t TLinhaVenda::PoltronaNumero() const { return Lido(poltronaNumero_, [&] { return Inteiro("Poltrona"); }); }
// Ask this before MotivoViagem_Id, which returns 0 for NULL and so cannot show that no reason was
// given.
bool TLinhaVenda::MotivoViagem_IdNulo() const { return Lido(motivoViagem_IdNulo_, [&] { return Nulo("MotivoViagem_Id"); }); }
int32_t TLinhaVenda::MotivoViagem_Id() const { return Lido(motivoViagem_Id_, [&] { return Inteiro("MotivoViagem_Id"); }); }
const std::string& TLinhaVenda::Passageiro_CPF() const { return Lido(passageiro_CPF_, [&] { return Texto("Passageiro_CPF"); }); }
const std::string& TLinhaVenda::Linha_Descricao() const { return Lido(linha_Descricao_, [&] { return Texto("Linha_Descricao"); }); }
// These discounts are also read as optionals above. The plain forms suit sums, since NULL adds
// nothing, but they need the column to be in the packet.
platform::Currency TLinhaVenda::DescontoRecurso() const { return Lido(descontoRecurso_, [&] { return Valor("DescontoRecurso"); }); }
platform::Currency TLinhaVenda::DescontoEfetivo() const { return Lido(descontoEfetivo_, [&] { return Valor("DescontoEfetivo"); }); }
platform::Currency TLinhaVenda::DescontoAutorizado() const { return Lido(descontoAutorizado_, [&] { return Valor("DescontoAutorizado"); }); }
platform::Currency TLinhaVenda::DescontoLimite() const { return Lido(descontoLimite_, [&] { return Valor("DescontoLimite"); }); }

namespace chaveformulario {

// Trims before padding, so blanks already around the value do not count towards the width of 10. A
// value that comes in already padded therefore ends in the same form as a bare one.
std::string Modelo(const std::string& Modelo) { return PadLeft(platform::Trim(Modelo), 10, U' '); }
// The same rule as Modelo with a width of 5; the two widths are part of the key and must not be
// swapped.
std::string Serie(const std::string& Serie) { return PadLeft(platform::Trim(Serie), 5, U' '); }

// Pads with zeros where Modelo and Serie pad with blanks. For example, " 123 " is trimmed to 3
// characters and gets 7 zeros, giving "0000000123"; an empty number becomes ten zeros.
std::string Numero(const std::string& Numero) {
    const std::string n = platform::Trim(Numero);
    // The size test is needed because size() is unsigned: for 12 characters, 10 - 12 would wrap to
    // a huge count instead of going negative. Numbers of 10 or more characters are returned
    // trimmed and never cut.
    return n.size() >= 10 ? n : std::string(10 - n.size(), '0') + n;
}

// Finds one ticket's id by the four parts of its key, with Coluna naming the column that Empresa
// is compared with. The parts are bound just as they are handed in, so a caller that wants the
// forms made by Modelo, Serie and Numero must apply them first. Several tickets may match: with
// ids 40 and 95, TQual::MaisRecente returns 95 and any other choice returns 40.
int32_t IdPassagem(platform::Connection* Conexao, const char* Coluna, const std::string& Empresa,
                   const std::string& Modelo, const std::string& Serie, const std::string& Bilhete, TQual Qual) {
    platform::Query q(Conexao);
    // A column name cannot be a bound parameter, so Coluna becomes part of the SQL text and must
    // be a column name fixed in the program, never data from a packet. The ordering by Id makes
    // the choice under LIMIT 1 definite, so dropping it would let the database return any of the
    // matching rows.
    q.SetSQL(std::string("SELECT Id FROM DaROD.MSGPA50 WHERE ") + Coluna +
             " = :Empresa AND Modelo = :Modelo AND Serie = :Serie AND Bilhete = :Bilhete ORDER BY Id" +
             (Qual == TQual::MaisRecente ? " DESC" : "") + " LIMIT 1");
    // The parameter is named Empresa whatever column Coluna picks, so this binding does not change
    // with it.
    q.ParamByName("Empresa").SetAsString(Empresa);
    q.ParamByName("Modelo").SetAsString(Modelo);
    q.ParamByName("Serie").SetAsString(Serie);
    q.ParamByName("Bilhete").SetAsString(Bilhete);
    q.Open();
    // No match is reported as 0, not as an exception, so callers must test for 0 before using the
    // result as an id.
    return q.Eof() ? 0 : int32_t(q.Fields(0).AsInteger());
}

}  // namespace chaveformulario
