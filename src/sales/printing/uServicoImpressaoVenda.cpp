// uServicoImpressaoVenda: the print data of a sale. One engine walks the sale's item
// kinds and fills a ticket packet, a payment packet and the layouts of the forms the server
// prints; the three published versions differ only by the switches of TChaves (BP-e
// procedure, field list, boarding rule, payment rule, layout tax rounding, DAV link, where
// an item's company name goes). Reads only, apart from the -1 confirmation, the turnstile
// stock link and what the boarding steps write, all but the first inside one transaction.
// Part of TServicoImpressao (uServicoImpressao.h), on the connections it was given.
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/KaDesconto.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Tarifa.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/db/DbError.h"
#include "platform/db/Transaction.h"
#include "platform/packet/DataPacket.h"
#include "sales/printing/uServicoImpressao.h"
#include "base/uLayoutImpressao.h"
#include "base/uTipo_Passagem.h"
#include "platform/rpc/Transfer.h"
#include "sales/boarding/uServicoEmbarqueVirtual.h"
#include "sales/printing/uCopiaCampo.h"
#include "sales/recording/uMovimentosVenda.h"
#include "host/uDadosReferencia.h"
#include "platform/db/EscritasVistas.h"
#include "platform/rpc/Module.h"

namespace {

using platform::Currency;
using platform::FieldType;
using platform::MemTable;
using platform::Query;
using platform::Variant;

// This text goes back to the caller in pMsg together with a false result, while the next two are
// thrown as exceptions.
const char* const kMsgNaoConfirmada = "Venda não confirmada!\r\nnão é possível imprimir as passagens!";
const char* const kMsgOutraAgencia = "Operação recusada: a venda pertence a outro seccionamento.";
const char* const kMsgPassagemNaoEncontrada = "Erro ao gerar impressão! Passagen(s) não encontrada!";
const char* const kWebTelevenda = "Cartão de crédito WEB/TELEVENDA";

// The boarding-code steps on the print's own connection, so that what they write joins
// the print's transaction.
TServicoImpressao::TEmbarque EmbarqueDoModulo(platform::Connection* c) {
    using S = TServicoEmbarqueVirtual;
    // Each step captures the connection pointer by value and builds its service only when called,
    // so the connection has to outlive the returned struct. CodigoEmbarque uses the struct for a
    // single ticket and then drops it.
    TServicoImpressao::TEmbarque e;
    e.CatracaQRCode = [c](int32_t id) { return S(*c).ValidarEmbarqueCatracaCuritiba(id); };
    e.CodigoCatraca = [c](const std::string& empresa, const std::string& tipo) {
        return S(*c).GerarQRCodeCuritiba(empresa, tipo);
    };
    e.TicketEstoque = [c](const std::string& agencia, int32_t id, std::string& ticket, bool& qr, int32_t& estoque) {
        return S(*c).ValidarTicketEmbarque(agencia, id, ticket, qr, estoque);
    };
    e.VincularTicketEstoque = [c](int32_t estoque, int32_t id) { S(*c).VincularTicketEmbarqueEstoque(estoque, id); };
    e.TaxaVirtual = [c](const std::string& empresa, const std::string& agencia, const std::string& orgao,
                        double distancia, int32_t id, std::string& bilhete, std::string& descricao, std::string& erro) {
        TRespostaEmbarqueVirtual r;
        // The answer is copied out whether or not the call succeeded, because on failure `erro` is
        // what CodigoEmbarque puts on the ticket.
        const bool ok = S(*c).QRCode(empresa, agencia, orgao, distancia, id, r);
        bilhete = r.Bilhete;
        descricao = r.TarifaDescricao;
        erro = r.Erro;
        return ok;
    };
    return e;
}

// ---- Switches of the three versions ----------------------------------------------

enum class TRegraEmbarque { TaxaVirtual, Codigo, CodigoGratuidades };
// Picks the query, the log lines and the gratuity column for an item. BPe has a route of its own;
// Terceiro is the fallback, in SqlItens through `default` and in Executar through the last `else`.
enum class TItem { BPe, ECF, Impresso, Terceiro };

// The three constants below fill this struct by position. Moving a field or inserting one among
// the booleans would still compile but shift the switches after it, so change the constants
// together with the struct.
struct TChaves {
    const char* Procedimento;
    bool CamposNovos;              // IBGE codes, the 16 issuer fields and eQRCode
    TRegraEmbarque Embarque;
    bool Rateio;                   // payment split over the BP-e tickets, once more at the end
    bool TruncarTributoLayout;     // tax texts cut to cents, else halves away from zero
    bool DavDoVoucherPorVinculo;   // a voucher's DAV is its principal's, else the others' is
    const char* CampoEmpresaItem;  // where an item's company name goes besides Empresa_NomeUsual
    bool IdsEstacoesFormulario;    // station ids on fiscal-printer and form rows
    bool AcaoPromocional;          // free BP-e ticket of a promotional type gets its label
};

// The only version that splits payments over the tickets, and the only one where a voucher takes
// its DAV through the link. It names no extra company field, so CopiarPassagem skips that copy.
const TChaves kRateio{"Proc_ConsDadosVendaBPe", true, TRegraEmbarque::Codigo, true, false, true, nullptr, false, true};
// The only version on the older field list. It also goes straight to the boarding-fee code,
// without trying the turnstile or the ticket stock first. Its company field exists only in
// kEmitenteAntigo, just as the one of kTEFv2 exists only in kEmitenteNovo; a name from the other
// list would find no field in the packet.
const TChaves kTEF{"Proc_ConsVendaBPe2", false, TRegraEmbarque::TaxaVirtual, false, true, false,
                   "EmpresaEmitente_NomeUsual", true, false};
const TChaves kTEFv2{"Proc_ConsDadosVendaBPe", true, TRegraEmbarque::CodigoGratuidades, false, true, false,
                     "EmpresaEmitente_NomeFantasia", false, true};

// ---- Packets ---------------------------------------------------------------------

struct TCampo {
    // Tamanho is the text length; the types without a length carry 0.
    const char* Nome;
    FieldType Tipo;
    int Tamanho;
};
constexpr FieldType I = FieldType::Integer, S = FieldType::String, D = FieldType::Date, H = FieldType::Time,
                    F = FieldType::Float, C = FieldType::Currency, B = FieldType::Boolean,
                    DH = FieldType::DateTime;

// This list serves twice: CamposPassagem creates the packet fields from it and CopiarProcedimento
// copies the same names from the procedure's result. A name added here must therefore also be a
// column of the procedure that this version calls.
const std::vector<TCampo> kEmitenteAntigo{
    {"Empresa_TAR", S, 20}, {"EmpresaEmitenteJuridica_Id", I, 0}, {"EmpresaEmitente_Nome", S, 70},
    {"EmpresaEmitente_NomeUsual", S, 50}, {"EmpresaEmitenteJuridica_CNPJ", S, 25},
    {"EmpresaEmitenteJuridica_IE", S, 15}, {"EmpresaEmitenteJuridica_IM", S, 20},
    {"EmpresaEmitenteEndereco_Logradouro", S, 72}, {"EmpresaEmitenteEndereco_Numero", S, 10},
    {"EmpresaEmitenteEndereco_Bairro", S, 72}, {"EmpresaEmitenteEndereco_CEP", S, 8},
    {"EmpresaEmitenteLocalidade_Nome", S, 72}, {"EmpresaEmitenteLocalidade_CodigoIBGE", S, 10},
    {"EmpresaEmitenteUF_UF", S, 2}};
const std::vector<TCampo> kEmitenteNovo{
    {"EmpresaEmitente_TAR", S, 20}, {"EmpresaEmitente_CRT", I, 0}, {"EmpresaEmitente_CNAE", I, 0},
    {"EmpresaEmitente_Id", I, 0}, {"EmpresaEmitente_RazaoSocial", S, 70}, {"EmpresaEmitente_NomeFantasia", S, 50},
    {"EmpresaEmitente_CNPJ", S, 25}, {"EmpresaEmitente_IE", S, 15}, {"EmpresaEmitente_IM", S, 20},
    {"EmpresaEmitente_Logradouro", S, 72}, {"EmpresaEmitente_Numero", S, 10}, {"EmpresaEmitente_Bairro", S, 72},
    {"EmpresaEmitente_CEP", S, 8}, {"EmpresaEmitente_Municipio", S, 72}, {"EmpresaEmitente_CodigoIBGE", S, 10},
    {"EmpresaEmitente_UF", S, 2}};

// The ticket packet: 171 fields, or 176 with the newer issuer block, IBGE codes and eQRCode.
std::vector<TCampo> CamposPassagem(bool novos) {
    // The newer list gains two fields from the issuer block (16 against 14), two IBGE codes and
    // eQRCode, which is how 171 becomes 176.
    std::vector<TCampo> c{
        {"Id", I, 0}, {"Codigo", S, 5}, {"Empresa", S, 5}, {"Empresa_NomeUsual", S, 25}, {"Modelo", S, 10},
        {"Serie", S, 5}, {"Bilhete", S, 10}, {"Descricao", S, 50}, {"AgenteEmitente_CodigoSAT", S, 6},
        {"Agencia_Emitente", S, 50}, {"Agente_Nome", S, 35}, {"Agente_Login", S, 25}, {"DataVenda", D, 0},
        {"DataCaixa", D, 0}, {"DataSaida", D, 0}, {"HoraSaida", H, 0}, {"DataViagem", D, 0}, {"HoraViagem", H, 0},
        {"Linha_Codigo", S, 5}, {"Linha_Descricao", S, 50}, {"Linha_Prefixo", S, 15},
        {"Linha_Passagem_Codigo", S, 5}, {"Linha_Passagem_Descricao", S, 50}, {"Sentido", S, 5},
        {"Categoria", S, 2}, {"Poltrona", S, 2}, {"Origem_Codigo", S, 4}, {"Destino_Codigo", S, 4},
        {"Embarque_Id", I, 0}, {"Embarque_Codigo", S, 4}, {"Embarque_Nome", S, 30}, {"Embarque_UF", S, 2}};
    // The IBGE code is placed right after the state of its own station, so the fields behind it
    // stand one position later than in the older list, and two positions later after the second
    // code.
    if (novos) c.push_back({"Embarque_CodigoIBGE", I, 0});
    for (TCampo x : std::vector<TCampo>{{"UFEmb_Id", I, 0}, {"Desembarque_Id", I, 0}, {"Desembarque_Codigo", S, 4},
                                        {"Desembarque_Nome", S, 30}, {"Desembarque_UF", S, 2}})
        c.push_back(x);
    if (novos) c.push_back({"Desembarque_CodigoIBGE", I, 0});
    const std::vector<TCampo> meio{
        {"UFDesemb_Id", I, 0}, {"Embarque", S, 60}, {"Desembarque", S, 60}, {"ICMSVlr", F, 0}, {"ICMS", F, 0},
        {"OutrosVlr", F, 0}, {"Outros", F, 0}, {"TipoPagamento", S, 50}, {"Plataforma", S, 6}, {"Msg", S, 50},
        {"Prefixo", S, 15}, {"Comprovante1Via", S, 500}, {"Comprovante2Via", S, 500}, {"Acerto_ValorPago", C, 0},
        {"Acerto_Valor", C, 0}, {"Tarifa", F, 0}, {"Seguro", F, 0}, {"TaxaEmbarque", F, 0}, {"Adicional", F, 0},
        {"Descontos", F, 0}, {"IntermediacaoValor", C, 0}, {"IntermediacaoPercentagem", C, 0},
        {"DescontoRecurso", F, 0}, {"DescontoEfetivo", F, 0}, {"DescontoLimite", F, 0},
        {"DescontoAutorizado", F, 0}, {"DescontoItem_Id", I, 0}, {"DescontoPercentual", F, 0},
        {"TipoBilhete", S, 2}, {"Situacao", S, 1}, {"Passageiro_CPF", S, 15}, {"Passageiro_Nome", S, 100},
        {"Passageiro_NumeroDocto", S, 20}, {"Passageiro_OrgExpDocto", S, 10}, {"Passageiro_Telefone", S, 15},
        {"ALP_Id", I, 0}, {"Venda_Id", I, 0}, {"Cliente_Nome", S, 35}, {"Cliente_Documento", S, 20},
        {"VendaItem_Id", I, 0}, {"Informatizado", B, 0}, {"CodigoRecebimento", I, 0}, {"Layout", S, 1500},
        {"Impressora", S, 50}, {"LPP", S, 50}, {"Altura", I, 0}, {"Largura", I, 0}, {"TituloImpressao", S, 50},
        {"DataRegistro", D, 0}, {"HoraRegistro", H, 0}, {"Tipo", S, 2}, {"Observer_Id_Fila", I, 0},
        {"Observer_Imprimiu", B, 0}, {"Observer_COO", S, 10}, {"Observer_CCF", S, 10},
        {"Observer_NumeroSerie", S, 20}, {"ExisteComplemento", I, 0}, {"TarifaReal", C, 0},
        {"TarifaPromocional", C, 0}, {"DescontoValor", C, 0}, {"TarifaTipo", S, 10},
        {"AgenciaEmitente_RazaoSocial", S, 50}, {"AgenciaEmitente_CNPJ", S, 20}, {"AgenciaEmitente_Codigo", S, 4},
        {"AgenciaEmitente_Nome", S, 70}, {"AgenciaEmitente_Endereco", S, 70},
        {"AgenciaEmitente_EnderecoNumero", I, 0}, {"AgenciaEmitente_EnderecoBairro", S, 35},
        {"AgenciaEmitente_Localidade", S, 70}, {"AgenciaEmitente_UF", S, 2}, {"AgenciaEmitente_CodigoIBGE", S, 10},
        {"AgenciaAutorizada_Codigo", S, 4}, {"AgenciaAutorizada_Nome", S, 70},
        {"AgenciaAutorizada_Endereco", S, 70}, {"AgenciaAutorizada_Localidade", S, 70},
        {"AgenciaAutorizada_UF", S, 2}, {"AgenciaAutorizada_CodigoIBGE", S, 10}, {"AgenteEmitente_Codigo", S, 10},
        {"AgenteEmitente_Nome", S, 35}, {"AgenteEmitente_Login", S, 25}, {"Categoria_CodigoVRK", S, 2},
        {"BPeTipoServico_Codigo", S, 2}, {"BPeTipoServico_Descricao", S, 30}, {"Embarque_ViagemData", D, 0},
        {"Embarque_ViagemHora", H, 0}, {"Viagem_Tipo", S, 20}, {"Viagem_Plataforma", S, 10},
        {"Viagem_SeccInicioIBGE", S, 10}, {"Viagem_SeccInicioUF", S, 2}, {"Viagem_SeccFimIBGE", S, 10},
        {"Viagem_SeccFimUF", S, 2}, {"Viagem_DataSaida", D, 0}, {"Viagem_HoraSaida", H, 0}};
    c.insert(c.end(), meio.begin(), meio.end());
    // The issuer block goes between the trip fields and the access key in both lists; only its
    // contents depend on the version.
    const auto& emitente = novos ? kEmitenteNovo : kEmitenteAntigo;
    c.insert(c.end(), emitente.begin(), emitente.end());
    const std::vector<TCampo> fim{
        {"ChaveAcesso", S, 150}, {"Protocolo", S, 100}, {"DataHoraRegistroBPe", DH, 0}, {"TipoCortesia", S, 20},
        {"IsentarCobrancaImpostos", B, 0}, {"IsentarGeral", B, 0}, {"Sequencial", I, 0},
        {"BPeTipoCST_Codigo", S, 2}, {"BPeTipoCST_CodigoParcial", S, 2}, {"BPeTipoCST_CobrarICMS", B, 0},
        {"QRCode_TaxaVirtual", S, 50}, {"QRCode_Erro", S, 1000}, {"QRCode_DescricaoTaxa", S, 50},
        {"Pedagio", C, 0}, {"Balsa", C, 0}, {"Desconto_Id", I, 0}, {"ConsultaPublica", S, 255},
        {"URLQRCode", S, 200}, {"VendaTrecho_Id", I, 0}, {"VendaTrechoItem_Id", I, 0},
        {"VendaTrecho_Agrupada", B, 0}, {"VendaBilheteMensagem", S, 25}, {"Viagem_Id", I, 0},
        {"Passagem_Id_Principal_SeguroViagem", I, 0}, {"NumeroDAV", I, 0}, {"TaxaServicoValor", C, 0},
        {"TaxaServicoPercentagem", C, 0}};
    c.insert(c.end(), fim.begin(), fim.end());
    if (novos) c.push_back({"eQRCode", B, 0});
    return c;
}

// The payment packet: 17 fields, with the ticket of the share in front for the split.
std::vector<TCampo> CamposPagamento(bool rateio) {
    std::vector<TCampo> c;
    // Only the split writes a row per ticket, so only there does a payment row need to say which
    // ticket it belongs to.
    if (rateio) c.push_back({"Passagem_Id", I, 0});
    const std::vector<TCampo> resto{
        {"Forma", S, 30}, {"Forma_Id", I, 0}, {"Bandeira_Id", I, 0}, {"Valor", C, 0}, {"ValorPago", C, 0},
        {"Cartao", B, 0}, {"Bandeira", S, 50}, {"Tipo", S, 50}, {"Parcelas", I, 0}, {"Comprovante1Via", S, 500},
        {"Comprovante2Via", S, 500}, {"NSU", S, 10}, {"CodigoAutorizacao", S, 20}, {"CarteiraDigital_Id", I, 0},
        {"CarteiraDigital_Nome", S, 50}, {"CarteiraDigitalItem_Id", I, 0}, {"CarteiraDigital_Valor", C, 0}};
    c.insert(c.end(), resto.begin(), resto.end());
    return c;
}

// The field definitions have to be complete before CreateDataSet, which builds the empty table
// from them.
void CriarPacote(MemTable& t, const std::vector<TCampo>& campos) {
    for (const TCampo& c : campos) t.AddFieldDef(c.Nome, c.Tipo, c.Tamanho);
    t.CreateDataSet();
}

// Moves the cursor back to the first row, since the routes leave it on the last one they wrote,
// and wraps the packet in a shared pointer that the variant keeps.
Variant DadosDe(MemTable& t) {
    t.First();
    return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(t)));
}


using copiacampo::Copiar;
// Writes to the current row and does nothing when the field is not in the table. That lets one
// code path serve both field lists: setting eQRCode has no effect in the older one. A misspelled
// field name is dropped just as silently.
template <class T>
void Definir(MemTable& t, const char* campo, const T& valor) {
    if (platform::Field* f = t.FindField(campo)) f->SetValue(Variant(valor));
}

std::string Texto(const Query& q, const char* c) { return q.FieldByName(c).AsString(); }
double Numero(const Query& q, const char* c) { return q.FieldByName(c).AsFloat(); }
// Money of a column to cents exactly (DECIMAL columns and currency packet fields).
Currency Dinheiro(const Query& q, const char* c) { return q.FieldByName(c).AsCurrency(); }


// For these ticket types both CodigoEmbarque and NumeroCatraca return at once, so no boarding code
// is made and no stock number is taken.
bool SemCodigoEmbarque(const std::string& tipo) { return IsOneOfIgnoreCase(tipo, {"04", "13", "24", "25", "27"}); }

// The gratuity text of a ticket type on a route; "" when the type has none there.
std::string TextoGratuidade(const std::string& tipo, TItem item) {
    // Each row of the table says on which routes its text applies. Type "05" has a text on BP-e
    // and on forms but gives "" on a fiscal printer; "22" has one on forms only, and "26" on all
    // but forms.
    struct T {
        const char* tipo;
        const char* texto;
        bool bpe, ecf, impresso;
    };
    static const T tabela[] = {{"06", "Autorização de viagem - Passe livre", true, true, true},
                               {"08", "Gratuidade de criança", true, true, true},
                               {"05", "Passe livre empresarial", true, false, true},
                               {"09", "Passe livre auditores e Agente de trabalho", true, true, true},
                               {"10", "Bilhete de viagem do jovem", true, true, true},
                               {"11", "Bilhete de viagem do idoso", true, true, true},
                               {"16", "Transporte militar gratuito", true, true, true},
                               {"26", "Transporte militar gratuito", true, true, false},
                               {"17", "Cortesia", true, true, true},
                               {"22", "Passe deficiente parcial", false, false, true},
                               {"23", "Gratuidade de criança", true, true, true}};
    for (const T& t : tabela) {
        if (tipo != t.tipo) continue;
        // Terceiro has no column of its own and uses that of the printed forms.
        const bool vale = item == TItem::BPe ? t.bpe : item == TItem::ECF ? t.ecf : t.impresso;
        return vale ? t.texto : "";
    }
    return "";
}

// Maps a brand name to its number for payment records that carry no brand id. The comparison is
// exact and case-sensitive, with the accepted spellings listed one by one, so "VISA" or an empty
// name gives 99 like any unknown brand.
int32_t CodigoBandeira(const std::string& b) {
    if (b == "Visa" || b == "Visa Electron") return 1;
    if (b == "Mastercard" || b == "MASTERCARD") return 2;
    if (b == "American Express") return 3;
    if (b == "Sorocred") return 4;
    if (b == "Elo Debito") return 5;
    if (b == "Diners") return 6;
    return 99;
}

// ---- Queries ---------------------------------------------------------------------

const char* const kTiposItem =
    "SELECT Item_Tipo FROM (SELECT 'VendaItem' AS Item_Tipo FROM VendaItem WHERE Venda_Id = :Venda "
    "UNION ALL SELECT 'VendaItemECF' FROM VendaItemECF WHERE Venda_Id = :Venda "
    "UNION ALL SELECT 'VendaItemBPe' FROM VendaItemBPe WHERE Venda_Id = :Venda "
    "UNION ALL SELECT 'VendaItemTerceiro' FROM VendaItemTerceiro WHERE Venda_Id = :Venda) AS Tipos "
    "GROUP BY Item_Tipo ORDER BY Item_Tipo";

// A correlated subquery: the query around it must have the ticket under the alias Passagem. It
// takes the first emission by Id and gives NULL when the ticket came from no ALP.
const char* const kAlpDaPassagem =
    "(SELECT AlpPassagem.ALP_Id FROM VRK.AlpPassagemEmitida JOIN VRK.AlpPassagem ON AlpPassagem.Id = "
    "AlpPassagemEmitida.AlpPassagem_Id JOIN VRK.Alp ON Alp.Id = AlpPassagem.ALP_Id "
    "WHERE AlpPassagemEmitida.MSGPA50_Id = Passagem.Id ORDER BY AlpPassagemEmitida.Id LIMIT 1)";

// The columns every sale-item query gives besides the kind's own.
const char* const kItemComum =
    "Venda.Id AS Venda_Id, CONCAT(Agencia.Codigo, ' - ', Agencia.Nome) AS Agencia_Emitente, "
    "Vendedor.Nome AS Agente_Nome, Usuarios.Login AS Agente_Login, Venda.DataRegistro, Venda.HoraRegistro, "
    "Cliente.Nome AS Cliente_Nome, COALESCE(PessoaFisica.CPF, PessoaJuridica.CNPJ) AS Cliente_Documento";
// Has to be the last piece of the statement, as it ends with WHERE and ORDER BY, and it expects
// the item table under the alias Item. The customer is optional, but agency, seller and user are
// inner joins: an item comes out only when its sale has all three.
const char* const kItemJuncoes =
    " JOIN Venda ON Venda.Id = Item.Venda_Id "
    "LEFT JOIN Pessoa AS Cliente ON Cliente.Id = Venda.Pessoa_Id_Cliente "
    "LEFT JOIN PessoaFisica ON PessoaFisica.Pessoa_Id = Cliente.Id "
    "LEFT JOIN PessoaJuridica ON PessoaJuridica.Pessoa_Id = Cliente.Id "
    "JOIN Seccionamento AS Agencia ON Agencia.Id = Venda.Seccionamento_Id "
    "JOIN Pessoa AS Vendedor ON Vendedor.Id = Venda.Pessoa_Id_Vendedor "
    "JOIN Usuarios ON Usuarios.IdUser = Venda.Usuarios_Id "
    "WHERE Item.Venda_Id = :Venda ORDER BY Item.Id";

// All three selections name their columns alike, Numero and Informatizado included, so
// RotaFormulario can look up each ticket without knowing the kind. BP-e items never get here;
// their data comes from the stored procedure.
std::string SqlItens(TItem item) {
    switch (item) {
        // The company joins are LEFT because the ticket's company code may be missing. Codigo then
        // comes out NULL, a case RotaFormulario binds separately.
        case TItem::ECF:
            return std::string("SELECT Item.Id AS VendaItem_Id, ") + kAlpDaPassagem +
                   " AS ALP_Id, Empresa.NomeUsual AS Empresa_NomeUsual, PessoaEmpresa.Codigo, Passagem.Modelo, "
                   "Passagem.Serie, Passagem.Bilhete AS Numero, 1 AS Informatizado, " +
                   kItemComum +
                   " FROM VendaItemECF AS Item JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
                   "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Codigo = Passagem.Codigo "
                   "LEFT JOIN Pessoa AS Empresa ON Empresa.Id = PessoaEmpresa.Pessoa_Id" +
                   kItemJuncoes;
        // A printed form is identified through its product: company, model and series come from
        // the catalogue and the number from ProdutoIndividual. Informatizado is a real column
        // here, and it decides whether the server makes a layout.
        case TItem::Impresso:
            return std::string("SELECT Item.Id AS VendaItem_Id, Empresa.NomeUsual AS Empresa_NomeUsual, "
                               "PessoaEmpresa.Codigo, ModeloImpresso.Codigo AS Modelo, SerieImpresso.Codigo AS Serie, "
                               "ProdutoIndividual.Numero, ProdutoImpresso.Informatizado, ") +
                   kItemComum +
                   " FROM VendaItem AS Item JOIN ProdutoIndividual ON ProdutoIndividual.Id = Item.ProdutoIndividual_Id "
                   "JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
                   "JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
                   "JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
                   "JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
                   "JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
                   "JOIN Pessoa AS Empresa ON Empresa.Id = PessoaEmpresa.Pessoa_Id" +
                   kItemJuncoes;
        default:
            // Informatizado is fixed at 0, since the server makes no layout for these tickets.
            return std::string("SELECT Item.Id AS VendaItem_Id, Empresa.NomeUsual AS Empresa_NomeUsual, "
                               "PessoaEmpresa.Codigo, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete AS Numero, "
                               "0 AS Informatizado, ") +
                   kItemComum +
                   " FROM VendaItemTerceiro AS Item JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = Item.MSGPA50_Id "
                   "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Codigo = Passagem.Codigo "
                   "LEFT JOIN Pessoa AS Empresa ON Empresa.Id = PessoaEmpresa.Pessoa_Id" +
                   kItemJuncoes;
    }
}

// Builds the sum of one discount type for the ticket, matched by company, model, series and
// number, with 0 when there is none. The type is joined into the SQL between quotes, so it has to
// remain a literal of this file, and the outer query must use the alias Passagem.
std::string SomaDesconto(const char* tipo) {
    return std::string("IFNULL((SELECT SUM(DI.ValorDesconto) FROM DaROD.DescontoItem AS DI WHERE DI.Empresa = "
                       "Passagem.Codigo AND TRIM(DI.Modelo) = TRIM(Passagem.Modelo) AND TRIM(DI.Serie) = "
                       "TRIM(Passagem.Serie) AND DI.Bilhete = Passagem.Bilhete AND DI.Tipo = '") +
           tipo + "'), 0)";
}

// The ticket of a fiscal-printer item (stations of origin and destination) or of a form
// (stations of boarding and alighting).
std::string SqlPassagem(bool ecf) {
    // The two route variants differ in which station codes they join on. Every field derived from
    // Emb or Des, such as station ids, states and the platform, follows this choice.
    const char* emb = ecf ? "CodOrig" : "CodEmb";
    const char* des = ecf ? "CodDes" : "Desemb";
    // Adicional is ferry plus toll with NULL counted as zero: 2.50 and 4.00 give 6.50, and a
    // missing toll leaves 2.50. Direction '1' reads 'Ida' and any other value 'Volta'. The
    // discounts, trecho ids and ALP come from subqueries rather than joins, so none of them can
    // multiply the ticket row.
    std::string sql =
        "SELECT Passagem.Id, Passagem.Codigo, Passagem.Empresa, Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, "
        "Passagem.Tipo, Passagem.CodAgExt, Passagem.Operador, Passagem.Venda, Passagem.DataCaixa, Passagem.Saida, "
        "Passagem.HorInic, CAST(Passagem.Viagem AS DATE) AS Viagem, Passagem.HorPart, Passagem.CodLin, Passagem.Categ, Passagem.Poltrona, "
        "Passagem.CodOrig, Passagem.CodDes, Passagem.CodEmb, Passagem.Desemb, Passagem.Tarifa, Passagem.Seguro, "
        "Passagem.TaxaEmb, Passagem.TipoBilh, Passagem.SitBilh, Passagem.NomePass, Passagem.NumDoc, "
        "Passagem.OrgExp, Passagem.Fone, IF(Passagem.Sentido = '1', 'Ida', 'Volta') AS Sentido, "
        "IFNULL(Passagem.Balsa, 0) AS Balsa, IFNULL(Passagem.Pedagio, 0) AS Pedagio, "
        "IFNULL(Passagem.Balsa, 0) + IFNULL(Passagem.Pedagio, 0) AS Adicional, "
        "Emb.Id AS Embarque_Id, Des.Id AS Desembarque_Id, EmbUF.Sigla AS Embarque_UF, EmbUF.Id AS UFEmb_Id, "
        "DesUF.Sigla AS Desembarque_UF, DesUF.Id AS UFDesemb_Id, "
        "IFNULL((SELECT VTI.VendaTrecho_Id FROM VendaTrechoItem AS VTI WHERE VTI.MSGPA50_Id = Passagem.Id "
        "ORDER BY VTI.Id LIMIT 1), 0) AS VendaTrecho_Id, "
        "IFNULL((SELECT VTI.Id FROM VendaTrechoItem AS VTI WHERE VTI.MSGPA50_Id = Passagem.Id ORDER BY VTI.Id "
        "LIMIT 1), 0) AS VendaTrechoItem_Id, "
        "IFNULL(Comp.IntermediacaoValor, 0) AS IntermediacaoValor, IFNULL(Comp.TaxaServicoValor, 0) AS "
        "TaxaServicoValor, "
        "Func_LinhaPrefixoANTT(Passagem.Linha, Passagem.Categ, TIMESTAMP(Passagem.Venda, IFNULL(Passagem.Hora, "
        "'00:00:00'))) AS Linha_Prefixo, "
        "Viagem.Id AS Viagem_Id, Viagem.Tipo AS Viagem_Tipo, Func_ViagemItemPlataforma(Viagem.Id, Emb.Id) AS "
        "Plataforma, "
        "IFNULL(Func_LinhaKmPercurso(Passagem.Linha, Passagem.CodDes, IF(Passagem.Sentido = '1', 'Ida', "
        "'Volta')), 0) AS KMPercurso, " +
        SomaDesconto("Recurso") + " AS DescontoRecurso, " + SomaDesconto("Efetivo") + " AS DescontoEfetivo, " +
        SomaDesconto("Limite") + " AS DescontoLimite, " + SomaDesconto("Autorizado") +
        " AS DescontoAutorizado, "
        "IFNULL((SELECT MIN(DI.Id) FROM DaROD.DescontoItem AS DI WHERE DI.Empresa = Passagem.Codigo AND "
        "TRIM(DI.Modelo) = TRIM(Passagem.Modelo) AND TRIM(DI.Serie) = TRIM(Passagem.Serie) AND DI.Bilhete = "
        "Passagem.Bilhete), 0) AS DescontoItem_Id, " +
        kAlpDaPassagem + " AS ALP_Id, ";
    if (ecf) {
        // The complement's columns are selected for the fiscal printer only. ExisteComplemento is
        // 1 when the LEFT JOIN found a complement, and RotaFormulario uses it to choose between
        // ComplementoECF and the discount search.
        sql +=
            "CONCAT(IFNULL(LinOrig.Nome, ''), '=', IFNULL(LinDest.Nome, '')) AS Descricao, "
            "CONCAT(Passagem.CodOrig, '-', Emb.Nome) AS Embarque, CONCAT(Passagem.CodDes, '-', Des.Nome) AS "
            "Desembarque, Comp.DescontoPercentagem AS DescontoPercentual, IF(Comp.Id IS NULL, 0, 1) AS "
            "ExisteComplemento, Comp.TarifaTipo, Comp.TarifaReal, Comp.TarifaPromocional, Comp.DescontoMsgPassagem, "
            "Comp.Desconto_Id ";
    } else {
        // Forms get no ExisteComplemento, TarifaTipo or TarifaReal column, so code shared by both
        // variants must not read them from this query. Both branches end in a space because FROM
        // is appended next.
        sql +=
            "CONCAT(Emb.Nome, ' x ', Des.Nome) AS Descricao, CONCAT(Passagem.CodEmb, '-', Emb.Nome) AS Embarque, "
            "CONCAT(Passagem.Desemb, '-', Des.Nome) AS Desembarque, "
            "(SELECT S.Nome FROM Seccionamento AS S WHERE S.Codigo = Passagem.CodOrig LIMIT 1) AS Embarque_Nome, "
            "(SELECT S.Nome FROM Seccionamento AS S WHERE S.Codigo = Passagem.CodDes LIMIT 1) AS Desembarque_Nome, "
            "Comp.Desconto_Id ";
    }
    // The station joins are inner, so a ticket with an unknown station code returns no row and the
    // print fails with "não encontrada". The trip is the first confirmed one with the same line,
    // direction, date and time, and may be missing. LPAD of a NULL company is NULL and matches
    // nothing, which leaves only tickets whose Codigo is NULL.
    sql += std::string("FROM DaROD.MSGPA50 AS Passagem "
                       "JOIN Seccionamento AS Emb ON Emb.Codigo = Passagem.") +
           emb +
           " JOIN Seccionamento AS Des ON Des.Codigo = Passagem." + des +
           " LEFT JOIN Localidade AS EmbLoc ON EmbLoc.Id = Emb.Localidade_Id "
           "LEFT JOIN Uf AS EmbUF ON EmbUF.Id = EmbLoc.Uf_Id "
           "LEFT JOIN Localidade AS DesLoc ON DesLoc.Id = Des.Localidade_Id "
           "LEFT JOIN Uf AS DesUF ON DesUF.Id = DesLoc.Uf_Id "
           "LEFT JOIN DaROD.MSGPA50Complemento AS Comp ON Comp.MSGPA50_Id = Passagem.Id "
           "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
           "LEFT JOIN Seccionamento AS LinOrig ON LinOrig.Id = Linha.SeccionamentoOrigem_Id "
           "LEFT JOIN Seccionamento AS LinDest ON LinDest.Id = Linha.SeccionamentoDestino_Id "
           "LEFT JOIN Viagem ON Viagem.Id = (SELECT V.Id FROM Viagem AS V JOIN Horario AS HH ON HH.Id = V.Horario_Id "
           "WHERE HH.Linha_Id = Linha.Id AND HH.Sentido = Passagem.Sentido AND V.DataSaida = Passagem.Saida AND "
           "V.HoraSaida = Passagem.HorInic AND V.Confirmado = 1 ORDER BY V.Id LIMIT 1) "
           "WHERE (Passagem.Codigo IS NULL OR Passagem.Codigo = LPAD(:Empresa_Codigo, 5, '0')) "
           "AND Passagem.Modelo = LPAD(:Modelo_Codigo, 10, ' ') AND Passagem.Serie = LPAD(:Serie_Codigo, 5, ' ') "
           "AND Passagem.Bilhete = LPAD(:Bilhete_Numero, 10, '0') ORDER BY Passagem.Id LIMIT 1";
    return sql;
}

// ---- The call ------------------------------------------------------------------------

// The four amounts an ALP web payment totals.
struct TValoresWeb {
    // Kept in long double so that the four amounts are added first and rounded once, in
    // PagamentoALP.
    long double Tarifa = 0, TaxaEmb = 0, Seguro = 0, Adicional = 0;
};

// An object is good for one run: the packets, the text list, the "done" flags and the layouts all
// build up while the items are walked and are never reset. ImprimirVenda therefore creates a new
// one for each attempt.
class TImpressaoVenda {
public:
    // Both packets exist with all their fields before Executar starts, so a sale without items
    // still returns two packets, only without rows. The switches are kept by reference, which
    // suits the constants above.
    TImpressaoVenda(TServicoImpressao& m, const TChaves& ch, int32_t venda, int32_t alp, int32_t terminal)
        : m_(m), ch_(ch), venda_(venda), alp_(alp), terminal_(terminal), db_(m.Gravacao()) {
        CriarPacote(dados_, CamposPassagem(ch.CamposNovos));
        CriarPacote(pagamento_, CamposPagamento(ch.Rateio));
    }

    // The outputs are filled only after every item has been walked. An error on the third ticket
    // thus returns none of the first two, and the transaction takes back what their boarding steps
    // wrote.
    void Executar(platform::Variant& pDados, platform::Variant& pPagamento, boost::json::array& Layout) {
        platform::Transaction t(*db_);
        try {
            std::vector<std::string> tipos;
            {
                Query q(db_);
                // The kinds arrive sorted by name: VendaItem, VendaItemBPe, VendaItemECF,
                // VendaItemTerceiro. This order fixes the order of the ticket rows, and with it
                // which ticket is the first paid one in Pagamento204 and which row is last for the
                // split. A kind appears once however many items it has.
                q.SetSQL(kTiposItem);
                q.ParamByName("Venda").SetAsInteger(venda_);
                q.Open();
                for (; !q.Eof(); q.Next()) tipos.push_back(q.Fields(0).AsString());
            }
            for (const std::string& tipo : tipos) {
                if (EqualsIgnoreCase(tipo, "VendaItemBPe")) RotaBPe();
                else if (tipo == "VendaItemECF") RotaFormulario(TItem::ECF);
                else if (tipo == "VendaItem") RotaFormulario(TItem::Impresso);
                else RotaFormulario(TItem::Terceiro);
            }
            if (ch_.Rateio && !tipos.empty() && dados_.RecordCount() > 0) {
                // The sale's summary goes on the last ticket row, whose amounts also stand
                // for the ticket of an ALP web payment.
                dados_.Last();
                // The routes have already posted this row, so it must be opened again before
                // PagamentoRateio can write to it.
                dados_.Edit();
                // The amounts are read from the packet, not from a query. On a form row Tarifa
                // already includes the intermediation and service values.
                TValoresWeb w{dados_.FieldByName("Tarifa").AsFloat(), dados_.FieldByName("TaxaEmbarque").AsFloat(),
                              dados_.FieldByName("Seguro").AsFloat(), dados_.FieldByName("Adicional").AsFloat()};
                PagamentoRateio(&w);
                dados_.Post();
            }
            // A row still being edited would otherwise be missing from the packet built next.
            if (dados_.State() != platform::DataSetState::Browse) dados_.Post();
            pDados = DadosDe(dados_);
            pPagamento = DadosDe(pagamento_);
            Layout = std::move(layout_);
            t.Commit();
        } catch (const std::exception& e) {
            t.Rollback();
            // Two terminals printing at once can meet on the stock and fee rows: the caller
            // runs a lost round again; inside someone else's transaction only they can.
            if (platform::IsLockConflict(e) && !db_->InTransaction()) throw;
            // Every other failure gets the common prefix, those raised by the routes included: a
            // ticket that is not found reads "Erro ao imprimir venda: Erro ao gerar impressão!
            // ...".
            throw platform::Exception("Erro ao imprimir venda: " + std::string(e.what()));
        }
    }

private:
    void Log(const std::string& s) { VelumarServidor->InserirLog(s); }

    // ---- BP-e route ----
    void RotaBPe() {
        // The stored procedure returns one row per BP-e ticket. Each row is appended, filled step
        // by step from the same result and posted at the end; the helpers called in between write
        // to that open row.
        Query q(db_);
        q.SetSQL(std::string("CALL ") + ch_.Procedimento + "(:Venda);");
        q.ParamByName("Venda").SetAsString(std::to_string(venda_));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            dados_.Append();
            CopiarProcedimento(q);
            const int32_t id = q.FieldByName("Id").AsInteger();
            const std::string tipo = Texto(q, "TipoBilh");
            // For these three types the full fare starts as the ticket's own fare. A complement
            // read later overwrites it, so this copy must stay before ComplementoBPe.
            if (IsOneOfIgnoreCase(tipo, {"03", "12", "02"})) Copiar(dados_, "TarifaReal", q, "Tarifa");
            // Zero is the value for "no stock number", and NumeroCatraca replaces it only for the
            // tickets that take one.
            Definir(dados_, "Sequencial", int64_t(0));
            Definir(dados_, "Passagem_Id_Principal_SeguroViagem", int64_t(Escalar(
                "SELECT Passagem_Id_Principal FROM PassagemVinculo WHERE Passagem_Id_Vinculada = :Passagem_Id "
                "AND Tipo = 11 ORDER BY Id LIMIT 1", id)));
            // Zero means "rate not known yet". ComplementoBPe may fill them, and the two blocks
            // below work out only what is still zero.
            double icms = 0, outros = 0;
            CodigoEmbarque(q);
            NumeroCatraca(q);
            if (q.FieldByName("ExisteComplemento").AsInteger() == 1) ComplementoBPe(id, icms, outros);
            // The courtesy authorisation takes the place of the complement's Desconto_Id, which is
            // why this runs after ComplementoBPe.
            if (!Texto(q, "TipoCortesia").empty() && q.FieldByName("CortesiaAutorizacaopassagem_Id").AsInteger() != 0)
                Copiar(dados_, "Desconto_Id", q, "CortesiaAutorizacaopassagem_Id");
            // The tax base is the full fare less the discounts, and it reads TarifaReal from the
            // packet, so the complement has to be applied first. With a full fare of 100.00,
            // discounts of 10.00 and a 12% rate, the base is 90.00 and the tax 10.80.
            const long double base = static_cast<long double>(dados_.FieldByName("TarifaReal").AsFloat()) -
                                     static_cast<long double>(Numero(q, "Descontos"));
            // Without a rate in the complement, ICMS comes from the states of origin and
            // destination. A complement whose rate is 0 is treated as having none, and its ICMSVlr
            // is replaced as well.
            if (icms == 0) {
                icms = m_.Precificacao().UF.ICMSUFEquivalencia_Seccionamento(Texto(q, "CodOrig"), Texto(q, "CodDes"));
                Definir(dados_, "ICMS", icms);
                Definir(dados_, "ICMSVlr", double(RoundTo(base * icms / 100.0L, -2)));
            }
            if (outros == 0) {
                outros = AliquotaOutros();
                Definir(dados_, "Outros", outros);
                Definir(dados_, "OutrosVlr", double(RoundTo(base * outros / 100.0L, -2)));
            }
            // Type "01" counts as paid even at fare zero; any other type without a fare goes to
            // Gratuidade.
            const bool paga = Numero(q, "Tarifa") > 0 || tipo == "01";
            if (paga) {
                // In the split version nothing is settled per BP-e ticket. Executar does it once
                // at the end, on the last row.
                if (!ch_.Rateio) Pagamento204(q);
                // When a complement exists, ComplementoBPe has already decided Msg, so the
                // discount rules are searched only without one.
                if (q.FieldByName("ExisteComplemento").AsInteger() == 0) MensagemDesconto(q);
            } else {
                Log("Tarifa = 0");
                Gratuidade(q, TItem::BPe);
            }
            NumeroDav(id, Texto(q, "Modelo"));
            dados_.Post();
        }
    }

    void CopiarProcedimento(const Query& q) {
        // These columns have the same name in the procedure and in the packet; those that differ
        // are copied one by one below. The list is shared by the versions, so it also names fields
        // that only the newer packet has.
        for (const char* c :
             {"Id", "Codigo", "Empresa", "Modelo", "Serie", "Bilhete", "DataCaixa", "Linha_Codigo", "Linha_Descricao",
              "Linha_Prefixo", "Linha_Passagem_Codigo", "Linha_Passagem_Descricao", "Sentido", "Poltrona",
              "Embarque_Id", "Embarque_Codigo", "Embarque_Nome", "Embarque_UF", "Embarque_CodigoIBGE",
              "Desembarque_Id", "Desembarque_Codigo", "Desembarque_Nome", "Desembarque_UF",
              "Desembarque_CodigoIBGE", "Tarifa", "Seguro", "Adicional", "Descontos", "IntermediacaoValor",
              "IntermediacaoPercentagem", "DescontoPercentual", "Passageiro_CPF", "Passageiro_Nome",
              "Passageiro_Telefone", "ALP_Id", "Venda_Id", "Cliente_Nome", "Cliente_Documento", "VendaItem_Id",
              "Tipo", "ExisteComplemento", "AgenciaEmitente_RazaoSocial", "AgenciaEmitente_CNPJ",
              "AgenciaEmitente_Codigo", "AgenciaEmitente_Nome", "AgenciaEmitente_Endereco",
              "AgenciaEmitente_EnderecoBairro", "AgenciaEmitente_Localidade", "AgenciaEmitente_UF",
              "AgenciaEmitente_CodigoIBGE", "AgenciaAutorizada_Codigo", "AgenciaAutorizada_Nome",
              "AgenciaAutorizada_Endereco", "AgenciaAutorizada_Localidade", "AgenciaAutorizada_UF",
              "AgenciaAutorizada_CodigoIBGE", "AgenteEmitente_Codigo", "AgenteEmitente_Nome", "AgenteEmitente_Login",
              "Categoria_CodigoVRK", "BPeTipoServico_Codigo", "BPeTipoServico_Descricao", "Embarque_ViagemData",
              "Embarque_ViagemHora", "Viagem_Tipo", "Viagem_Plataforma", "Viagem_SeccInicioIBGE",
              "Viagem_SeccInicioUF", "Viagem_SeccFimIBGE", "Viagem_SeccFimUF", "Viagem_DataSaida",
              "Viagem_HoraSaida", "ChaveAcesso", "Protocolo", "DataHoraRegistroBPe", "TipoCortesia",
              "BPeTipoCST_Codigo", "BPeTipoCST_CodigoParcial", "Pedagio", "Balsa", "ConsultaPublica", "URLQRCode",
              "VendaTrecho_Id", "VendaTrechoItem_Id", "VendaBilheteMensagem", "TaxaServicoValor",
              "TaxaServicoPercentagem"})
            Copiar(dados_, c, q);
        const auto& emitente = ch_.CamposNovos ? kEmitenteNovo : kEmitenteAntigo;
        // Uses the same issuer list that created the packet, so fields and copies cannot drift
        // apart.
        for (const TCampo& c : emitente) Copiar(dados_, c.Nome, q);
        Copiar(dados_, "DataVenda", q, "Venda");
        // The departure is written twice, here as the travel date and above under its own name
        // Viagem_DataSaida.
        Copiar(dados_, "DataViagem", q, "Viagem_DataSaida");
        Copiar(dados_, "HoraViagem", q, "Viagem_HoraSaida");
        Copiar(dados_, "Categoria", q, "Categ");
        Copiar(dados_, "Origem_Codigo", q, "CodOrig");
        Copiar(dados_, "Destino_Codigo", q, "CodDes");
        Copiar(dados_, "TaxaEmbarque", q, "TaxaEmb");
        Copiar(dados_, "TipoBilhete", q, "TipoBilh");
        Copiar(dados_, "Situacao", q, "SitBilh");
        Copiar(dados_, "Passageiro_NumeroDocto", q, "Passageiro_NumDocto");
        Copiar(dados_, "Passageiro_OrgExpDocto", q, "Passageiro_TipoDocto");
        Copiar(dados_, "Viagem_Id", q, "ViagemId");
        const platform::Field& numero = q.FieldByName("AgenciaEmitente_EnderecoNumero");
        int32_t n = 0;
        // The street number arrives as text but the packet field is an integer; NULL or blanks
        // become 0 instead of being converted.
        if (!numero.IsNull() && !platform::Trim(numero.AsString()).empty()) n = platform::StrToInt(platform::Trim(numero.AsString()));
        Definir(dados_, "AgenciaEmitente_EnderecoNumero", int64_t(n));
        // The flags are true only for the value 1; NULL or any other number is false.
        for (const char* c : {"BPeTipoCST_CobrarICMS", "IsentarCobrancaImpostos", "IsentarGeral"})
            Definir(dados_, c, !q.FieldByName(c).IsNull() && q.FieldByName(c).AsInteger() == 1);
        // On this route the registration date and time are those of the print, whereas form rows
        // carry the sale's. The clock is read once, so the date and the time cannot fall on
        // different sides of midnight.
        const platform::TDateTime agora = platform::Now();
        Definir(dados_, "DataRegistro", platform::DateOf(agora));
        Definir(dados_, "HoraRegistro", platform::TimeOf(agora));
        Definir(dados_, "VendaTrecho_Agrupada", false);
    }

    void ComplementoBPe(int32_t id, double& icms, double& outros) {
        Query c(db_);
        // Should a ticket have several complements, they are applied in Id order and the last one
        // stands. The two rates go back through the reference parameters as well as into the
        // packet, because RotaBPe has to know whether to derive them.
        c.SetSQL(
            "SELECT TarifaTipo, TarifaReal, TarifaPromocional, DescontoValor, DescontoMsgPassagem, Desconto_Id, "
            "ICMSPercentagem, ICMSValor, OutrosTributosPercentagem, OutrosTributosValor FROM "
            "DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Passagem_Id ORDER BY Id");
        c.ParamByName("Passagem_Id").SetAsInteger(id);
        c.Open();
        for (; !c.Eof(); c.Next()) {
            for (const char* f : {"Desconto_Id", "TarifaReal", "TarifaPromocional", "DescontoValor", "TarifaTipo"})
                Copiar(dados_, f, c);
            // Cleared for each complement, so that a message from an earlier one does not stay
            // when the next is not "Líquida".
            Definir(dados_, "Msg", std::string());
            if (EqualsIgnoreCase(Texto(c, "TarifaTipo"), "Líquida")) Copiar(dados_, "Msg", c, "DescontoMsgPassagem");
            icms = Numero(c, "ICMSPercentagem");
            Copiar(dados_, "ICMS", c, "ICMSPercentagem");
            Copiar(dados_, "ICMSVlr", c, "ICMSValor");
            outros = Numero(c, "OutrosTributosPercentagem");
            Copiar(dados_, "Outros", c, "OutrosTributosPercentagem");
            Copiar(dados_, "OutrosVlr", c, "OutrosTributosValor");
        }
    }

    // ---- Form route (fiscal printer, printed forms, other companies) ----
    void RotaFormulario(TItem item) {
        // Walks the sale's items of one kind and looks up each ticket by company, model, series
        // and number. The order inside the loop matters: the payment and tax steps leave their
        // texts in members, and GerarLayout reads those for the ticket at hand.
        Query itens(db_);
        itens.SetSQL(SqlItens(item));
        itens.ParamByName("Venda").SetAsInteger(venda_);
        itens.Open();
        if (item != TItem::ECF) {
            Log("**** Consulta de venda open");
            Log("**** Quantidade -> " + std::to_string(itens.RecordCount()));
        }
        for (; !itens.Eof(); itens.Next()) {
            Query p(db_);
            p.SetSQL(SqlPassagem(item == TItem::ECF));
            // A NULL company has to be bound as NULL, not as an empty string: LPAD would turn ''
            // into '00000', which is a code to compare with, while NULL limits the search to
            // tickets without a company.
            if (itens.FieldByName("Codigo").IsNull())
                p.ParamByName("Empresa_Codigo").SetValue(Variant::Null());
            else
                p.ParamByName("Empresa_Codigo").SetAsString(Texto(itens, "Codigo"));
            p.ParamByName("Modelo_Codigo").SetAsString(Texto(itens, "Modelo"));
            p.ParamByName("Serie_Codigo").SetAsString(Texto(itens, "Serie"));
            p.ParamByName("Bilhete_Numero").SetAsString(Texto(itens, "Numero"));
            p.Open();
            if (item != TItem::ECF) {
                Log("**** QItem open");
                Log("**** Quantidade -> " + std::to_string(p.RecordCount()));
            }
            if (p.IsEmpty()) {
                // A fiscal-printer item without its ticket fails like a form's: a print
                // that silently leaves a ticket out is worse than none.
                Log("**** QItem de venda Zerado! Disparando except");
                throw platform::Exception(kMsgPassagemNaoEncontrada);
            }
            if (item != TItem::ECF) Log("Inserindo dados no Impresso informatizado...");
            dados_.Append();
            CopiarPassagem(itens, p, item);
            CodigoEmbarque(p);
            const double tarifa = Numero(p, "Tarifa");
            // Only the fare decides here; unlike the BP-e route there is no exception for type
            // "01".
            if (tarifa <= 0) {
                if (item == TItem::ECF) Log("Tarifa = 0");
                Gratuidade(p, item);
            } else {
                if (item != TItem::ECF) Log("Tarifa > 0");
                const std::string tipo = Texto(p, "TipoBilh");
                // These two types add only their text to the list for the layout. No payment row
                // is written and no settlement is read.
                if (tipo == "12" || tipo == "15") {
                    lista_.push_back(kWebTelevenda);
                } else if (ch_.Rateio) {
                    // The amounts serve only an ALP web payment. For a sale, PagamentoRateio works
                    // out its own totals and writes its payment rows on the first run alone, so
                    // calling it for each form does not repeat them.
                    TValoresWeb w{tarifa, Numero(p, "TaxaEmb"), Numero(p, "Seguro"), Numero(p, "Adicional")};
                    PagamentoRateio(&w);
                } else {
                    Pagamento204(p);
                }
                if (item != TItem::ECF) Log("**** Formas de pagamento OK...");
                // Sets the tax texts the layout prints, so it must come before GerarLayout.
                TributosImpresso(p);
                if (item != TItem::ECF) Log("**** Tarifa adicionada...");
                if (item == TItem::ECF) {
                    // Either the complement supplies the message or the discount rules do, never
                    // both.
                    if (p.FieldByName("ExisteComplemento").AsInteger() == 1) ComplementoECF(p);
                    else MensagemDesconto(p);
                }
            }
            if (item != TItem::ECF) Log("**** Ok... pronto para gerar layout");
            // Only a computerised printed form gets a layout. It is made last, when the payment
            // list and the tax texts already include this ticket.
            if (item == TItem::Impresso && itens.FieldByName("Informatizado").AsBoolean()) GerarLayout(itens, p);
            dados_.Post();
        }
    }

    void CopiarPassagem(const Query& itens, const Query& p, TItem item) {
        // Ticket data comes from `p` and sale data from `itens`. Columns with the same name on
        // both sides go in the lists, and the renamed ones follow.
        for (const char* c : {"Id", "Codigo", "Empresa", "Modelo", "Serie", "Bilhete", "Descricao", "DataCaixa",
                              "Poltrona", "Embarque_UF", "UFEmb_Id", "Desembarque_UF", "UFDesemb_Id", "Embarque",
                              "Desembarque", "Plataforma", "Seguro", "Adicional", "DescontoRecurso",
                              "DescontoEfetivo", "DescontoLimite", "DescontoAutorizado", "DescontoItem_Id", "ALP_Id",
                              "Tipo", "Viagem_Tipo", "Pedagio", "Balsa", "VendaTrecho_Id", "VendaTrechoItem_Id",
                              "Sentido"})
            Copiar(dados_, c, p);
        for (const char* c : {"Empresa_NomeUsual", "Agencia_Emitente", "Agente_Nome", "Agente_Login", "Venda_Id",
                              "Cliente_Nome", "Cliente_Documento", "VendaItem_Id", "DataRegistro", "HoraRegistro"})
            Copiar(dados_, c, itens);
        Copiar(dados_, "AgenteEmitente_CodigoSAT", p, "Operador");
        Copiar(dados_, "DataVenda", p, "Venda");
        Copiar(dados_, "DataSaida", p, "Saida");
        Copiar(dados_, "HoraSaida", p, "HorInic");
        Copiar(dados_, "DataViagem", p, "Viagem");
        Copiar(dados_, "HoraViagem", p, "HorPart");
        Copiar(dados_, "Linha_Codigo", p, "CodLin");
        Copiar(dados_, "Categoria", p, "Categ");
        Copiar(dados_, "Origem_Codigo", p, "CodOrig");
        Copiar(dados_, "Destino_Codigo", p, "CodDes");
        Copiar(dados_, "Embarque_Codigo", p, "CodEmb");
        Copiar(dados_, "Desembarque_Codigo", p, "Desemb");
        Copiar(dados_, "Prefixo", p, "Linha_Prefixo");
        Copiar(dados_, "TaxaEmbarque", p, "TaxaEmb");
        Copiar(dados_, "TipoBilhete", p, "TipoBilh");
        Copiar(dados_, "Situacao", p, "SitBilh");
        Copiar(dados_, "Passageiro_Nome", p, "NomePass");
        Copiar(dados_, "Passageiro_NumeroDocto", p, "NumDoc");
        Copiar(dados_, "Passageiro_OrgExpDocto", p, "OrgExp");
        Copiar(dados_, "Passageiro_Telefone", p, "Fone");
        Copiar(dados_, "AgenciaEmitente_Codigo", p, "CodAgExt");
        // Only the kTEF version hands out station ids on these rows; in the other two the fields
        // stay unset.
        if (ch_.IdsEstacoesFormulario) {
            Copiar(dados_, "Embarque_Id", p);
            Copiar(dados_, "Desembarque_Id", p);
        }
        // The packet shows one fare that includes the intermediation and service values: 50.00 +
        // 3.00 + 2.00 gives 55.00. Currency is used so that the cents add up exactly.
        Definir(dados_, "Tarifa", double(Dinheiro(p, "Tarifa") + Dinheiro(p, "IntermediacaoValor") +
                                         Dinheiro(p, "TaxaServicoValor")));
        // Set to zero because the fare above already contains these values; a reader adding them
        // again would count them twice.
        for (const char* c : {"IntermediacaoValor", "IntermediacaoPercentagem", "TaxaServicoValor",
                              "TaxaServicoPercentagem"})
            Definir(dados_, c, Currency());
        Definir(dados_, "TipoCortesia", std::string());
        Definir(dados_, "IsentarCobrancaImpostos", false);
        Definir(dados_, "VendaTrecho_Agrupada", false);
        if (item == TItem::ECF) {
            Definir(dados_, "Informatizado", true);
            Copiar(dados_, "DescontoPercentual", p);
            Copiar(dados_, "ExisteComplemento", p);
        } else {
            // Both conditions are needed: the flag is true only for a printed form that is
            // computerised, the same test that decides on a layout.
            Definir(dados_, "Informatizado", item == TItem::Impresso && itens.FieldByName("Informatizado").AsBoolean());
            Copiar(dados_, "Embarque_Nome", p);
            Copiar(dados_, "Desembarque_Nome", p);
            Copiar(dados_, "Desconto_Id", p);
            Definir(dados_, "BPeTipoCST_Codigo", std::string());
            Definir(dados_, "BPeTipoCST_CodigoParcial", std::string());
            Definir(dados_, "BPeTipoCST_CobrarICMS", false);
            // The field name depends on the version and is null in the split version, which fills
            // only Empresa_NomeUsual.
            if (ch_.CampoEmpresaItem) Copiar(dados_, ch_.CampoEmpresaItem, itens, "Empresa_NomeUsual");
        }
    }

    void ComplementoECF(const Query& p) {
        // The full fare gets the same two values added as Tarifa in CopiarPassagem, so both can be
        // compared on the printed ticket. The complement's message is used only when the fare type
        // is "Líquida"; otherwise Msg is left empty.
        Copiar(dados_, "Desconto_Id", p);
        Definir(dados_, "TarifaReal",
                Dinheiro(p, "TarifaReal") + Dinheiro(p, "IntermediacaoValor") + Dinheiro(p, "TaxaServicoValor"));
        Copiar(dados_, "TarifaPromocional", p);
        Definir(dados_, "Msg", std::string());
        if (EqualsIgnoreCase(Texto(p, "TarifaTipo"), "Líquida")) Copiar(dados_, "Msg", p, "DescontoMsgPassagem");
    }

    void GerarLayout(const Query& itens, const Query& p) {
        Log("Gerando layout de impressão Bilhete Nº " + Texto(itens, "Numero"));
        // A generator set in Passos replaces the module's own. Both receive the same data: the
        // ticket key, the terminal, all payment texts collected so far in this call and the two
        // tax texts.
        const auto& gerar = m_.Passos().GeradorLayout;
        boost::json::value layout = nullptr;
        if (gerar) {
            layout = gerar(Texto(p, "Codigo"), Texto(itens, "Modelo"), Texto(itens, "Serie"),
                           Texto(itens, "Numero"), terminal_, lista_, textoICMS_, textoOutros_, false);
        } else {
            std::unique_ptr<TLayout> l;
            m_.GerarLayoutImpressao_NEW(Texto(p, "Codigo"), Texto(itens, "Modelo"), Texto(itens, "Serie"),
                                        Texto(itens, "Numero"), terminal_, l, lista_, textoICMS_, textoOutros_,
                                        false);
            // Without a layout the value stays null but is still appended, so the array keeps one
            // entry per computerised form, in ticket order.
            if (l) layout = platform::rpc::TransferToJson(*l);
        }
        // Model, series and number are joined as "model-series|number", the same key parts with
        // which the layout was requested.
        Definir(dados_, "TituloImpressao",
                Texto(itens, "Modelo") + "-" + Texto(itens, "Serie") + "|" + Texto(itens, "Numero"));
        layout_.push_back(std::move(layout));
    }

    // ---- Taxes ----
    double AliquotaOutros() {
        Log("*** Outros tributos");
        Query q(db_);
        q.SetSQL("SELECT Valor FROM Parametro WHERE Nome = :Parametro");
        q.ParamByName("Parametro").SetAsString("OutrosTributos");
        q.Open();
        // A missing parameter means a rate of 0. The value is stored as text, so it is trimmed
        // before the conversion.
        const double taxa = q.IsEmpty() ? 0.0 : platform::StrToCurr(platform::Trim(q.Fields(0).AsString())).ToDouble();
        Log("*** Outros tributos: " + platform::FloatToStr(taxa));
        return taxa;
    }
    // Form tickets take the outgoing ICMS rate of the state where the origin station lies, while
    // the BP-e route works from origin and destination. The code is padded to four digits, "209"
    // to "0209", and an unknown station gives 0.
    double AliquotaICMSAgencia(const std::string& codigo) {
        Log("*** ICMS Agencia " + codigo);
        Query q(db_);
        q.SetSQL("SELECT Uf.ICMSSaida FROM Seccionamento JOIN Localidade ON Localidade.Id = "
                 "Seccionamento.Localidade_Id JOIN Uf ON Uf.Id = Localidade.Uf_Id WHERE Seccionamento.Codigo = "
                 ":Codigo LIMIT 1");
        q.ParamByName("Codigo").SetAsString(PadZeros(codigo, 4));
        q.Open();
        const double taxa = q.IsEmpty() ? 0.0 : Numero(q, "ICMSSaida");
        Log("*** ICMS: " + platform::FloatToStr(taxa));
        return taxa;
    }
    std::string TextoLayout(long double tarifa, double taxa) {
        const long double bruto = tarifa * taxa / 100.0L;
        // A fare of 33.33 at 12% gives 3.9996: versions that truncate print 3.99 and the split
        // version prints 4.00. The packet's own figures are rounded in every version, so the
        // printed text can be one cent lower than the packet.
        const long double valor = ch_.TruncarTributoLayout ? TruncateDecimals(bruto, 2) : RoundDecimals(bruto, 2);
        // The layout receives the rate first and the amount second, each closed by a semicolon.
        return platform::CurrToStr(Currency::FromDouble(taxa)) + ";" +
               platform::CurrToStr(Currency::FromDouble(double(valor))) + ";";
    }
    void TributosImpresso(const Query& p) {
        // The base is the ticket's own fare from the query, without the intermediation and service
        // values that CopiarPassagem adds to the packet's Tarifa.
        const long double tarifa = Dinheiro(p, "Tarifa").ToDouble();
        const double icms = AliquotaICMSAgencia(Texto(p, "CodOrig"));
        const double outros = AliquotaOutros();
        textoICMS_ = TextoLayout(tarifa, icms);
        textoOutros_ = TextoLayout(tarifa, outros);
        Definir(dados_, "ICMS", icms);
        Definir(dados_, "ICMSVlr", double(RoundTo(tarifa * icms / 100.0L, -2)));
        Definir(dados_, "Outros", outros);
        Definir(dados_, "OutrosVlr", double(RoundTo(tarifa * outros / 100.0L, -2)));
    }

    // ---- Free tickets ----
    void Gratuidade(const Query& src, TItem item) {
        // A ticket without a fare may still charge a boarding fee, toll or ferry. In that case it
        // is not treated as free, and its payment fields are left alone.
        if (Numero(src, "TaxaEmb") != 0 || Numero(src, "Adicional") != 0) return;
        const std::string tipo = Texto(src, "TipoBilh");
        std::string texto = TextoGratuidade(tipo, item);
        // The table comes first; the promotional lookup queries the database only for a BP-e
        // ticket without a fixed text, in versions that have the switch on.
        if (texto.empty() && item == TItem::BPe && ch_.AcaoPromocional && m_.TipoBilheteAcaoPromocional(tipo))
            texto = "Ação promocional";
        if (!texto.empty()) lista_.push_back(texto);
        // The texts belong to the last paid ticket. Without this, the layout of a free form would
        // print the taxes of the ticket before it.
        textoICMS_.clear();
        textoOutros_.clear();
        // A free ticket prints its own gratuity; the list's first entry may be another
        // ticket's payment or gratuity.
        Definir(dados_, "TipoPagamento", !texto.empty() ? texto : lista_.empty() ? std::string(" ") : lista_.front());
        Definir(dados_, "Acerto_Valor", Currency());
        Definir(dados_, "Acerto_ValorPago", Currency());
    }

    // ---- Discount message ----
    void MensagemDesconto(const Query& src) {
        Log("*** DescontoBusca");
        Log("*** SMDesconto");
        // Describes the ticket to the discount search through the column names that the procedure
        // and SqlPassagem share, so `src` may come from either route.
        TDescontoBusca busca;
        busca.Tipos = "dtEfetivo,dtLimite";
        busca.Linha_Codigo = Texto(src, "CodLin");
        // A NULL date or time is passed on as "unset" rather than read as a value.
        auto data = [&](const char* c) {
            const platform::Field& f = src.FieldByName(c);
            return f.IsNull() ? platform::TDateTime::Unset() : f.AsDateTime();
        };
        busca.DataSaida = data("Saida");
        busca.HoraSaida = data("HorInic");
        busca.DataViagem = data("Viagem");
        busca.Horario_Sentido = Texto(src, "Sentido");
        // The NULL test comes first, so the validity check never receives an unset travel date.
        const bool porViagem = !src.FieldByName("Viagem").IsNull() && m_.VendaPorDataViagemVigencia(busca.DataViagem);
        // Where sales are valued by travel date, the discount rule is searched as if the ticket
        // had been sold on the day of travel.
        busca.DataVenda = porViagem ? busca.DataViagem : data("Venda");
        busca.Origem_Codigo = Texto(src, "CodOrig");
        busca.Destino_Codigo = Texto(src, "CodDes");
        busca.Embarque_Codigo = Texto(src, "CodEmb");
        busca.Desembarque_Codigo = Texto(src, "Desemb");
        busca.Agencia_Codigo = Texto(src, "CodAgExt");
        busca.Funcionario_Id = m_.SMPessoa()->Funcionario_Id(Texto(src, "Operador"));
        busca.TipoVeiculo_Id = m_.Precificacao().Linha.TipoVeiculo_Id(Texto(src, "Categ"));
        TKaDescontoRegra efetivo, limite;
        m_.Precificacao().Desconto.BuscarRegra("Efetivo", efetivo, busca);
        m_.Precificacao().Desconto.BuscarRegra("Limite", limite, busca);
        // Both rules are searched, but an effective discount above zero wins over a limit
        // discount. The fixed text is the last resort, for a ticket with a "Recurso" discount and
        // no rule. When none applies, Msg is not touched.
        if (efetivo.Percentagem > Currency()) Definir(dados_, "Msg", efetivo.MsgPassagem);
        else if (limite.Percentagem > Currency()) Definir(dados_, "Msg", limite.MsgPassagem);
        else if (Numero(src, "DescontoRecurso") > 0) Definir(dados_, "Msg", std::string("TARIFA PROMOCIONAL"));
    }

    // ---- Boarding code ----
    void CodigoEmbarque(const Query& src) {
        // Tries up to three sources in order: the turnstile code, a ticket from the stock, then
        // the virtual boarding fee. The first that applies ends the method, and the result is
        // written to the open ticket row.
        const std::string tipo = Texto(src, "TipoBilh");
        if (SemCodigoEmbarque(tipo)) return;
        TServicoImpressao::TEmbarque e = m_.Passos().Embarque;
        // The module's steps are used only if none at all was supplied. When the caller sets even
        // one, the others stay empty and are skipped, so a partial set is not completed from the
        // module.
        if (!e.CatracaQRCode && !e.CodigoCatraca && !e.TicketEstoque && !e.VincularTicketEstoque && !e.TaxaVirtual)
            e = EmbarqueDoModulo(db_);
        const int32_t id = src.FieldByName("Id").AsInteger();
        const std::string empresa = Texto(src, "Empresa"), agencia = Texto(src, "CodEmb");
        const double taxa = Numero(src, "TaxaEmb");
        if (ch_.Embarque != TRegraEmbarque::TaxaVirtual) {
            if (e.CatracaQRCode && e.CatracaQRCode(id)) {
                // A failure to make the code is written on the ticket as QRCode_Erro instead of
                // ending the print. Either way the method returns, so a turnstile ticket never
                // moves on to the stock or the fee.
                try {
                    Definir(dados_, "QRCode_TaxaVirtual", e.CodigoCatraca ? e.CodigoCatraca(empresa, tipo) : "");
                    Definir(dados_, "QRCode_DescricaoTaxa", std::string());
                    Definir(dados_, "eQRCode", true);
                } catch (const std::exception& x) {
                    Definir(dados_, "QRCode_Erro", std::string(x.what()));
                }
                return;
            }
            std::string ticket;
            bool qr = false;
            int32_t estoque = 0;
            if (e.TicketEstoque && e.TicketEstoque(agencia, id, ticket, qr, estoque)) {
                Definir(dados_, "QRCode_TaxaVirtual", ticket);
                Definir(dados_, "QRCode_DescricaoTaxa", std::string());
                // A ticket found in the stock clears the error and description fields, so that the
                // row carries the code alone.
                Definir(dados_, "QRCode_Erro", std::string());
                Definir(dados_, "eQRCode", qr);
                // The stock row is tied to this ticket only after it was found; with the module's
                // own steps this write joins the print's transaction and is undone if a later
                // ticket fails.
                if (e.VincularTicketEstoque) e.VincularTicketEstoque(estoque, id);
                return;
            }
        }
        // Whether the fee code is wanted depends on the version: with a fee of 0 only
        // CodigoGratuidades can still ask for it, and only when the global parameter is on.
        bool pede = false;
        switch (ch_.Embarque) {
            case TRegraEmbarque::TaxaVirtual: pede = taxa != 0; break;
            case TRegraEmbarque::Codigo: pede = taxa > 0; break;
            case TRegraEmbarque::CodigoGratuidades:
                pede = taxa > 0 || ParametroGlobal().AsBoolean("EmiteEmbarqueEletronicoGratuidades");
                break;
        }
        // The route check is made only when a code is wanted; a refusal leaves the QR fields unset
        // and is not an error.
        if (!pede || !dadosreferencia::VerificarEmissaoTaxaVirtual(*VelumarServidor->ConexaoMysqlGravacao(), empresa, agencia, Texto(src, "CodAgExt"))) return;
        if (!e.TaxaVirtual) return;
        const std::string orgao = dadosreferencia::RetornaOrgaoReguladorPassagem(*VelumarServidor->ConexaoMysqlGravacao(), id);
        std::string bilhete, descricao, erro;
        // The distance is passed in whole kilometres with the fraction cut off, so 123.7 goes in
        // as 123.
        if (e.TaxaVirtual(empresa, agencia, orgao, std::trunc(Numero(src, "KMPercurso")), id, bilhete, descricao,
                          erro)) {
            Definir(dados_, "QRCode_TaxaVirtual", bilhete);
            Definir(dados_, "QRCode_DescricaoTaxa", descricao);
            Definir(dados_, "eQRCode", true);
        } else {
            // A refusal by the fee service goes on the ticket too, and the remaining tickets are
            // still printed.
            Definir(dados_, "QRCode_Erro", erro);
        }
    }

    void NumeroCatraca(const Query& src) {
        // The checks stop at the first that fails, and the stock is touched only when the type,
        // the boarding station "0209" and the parameter all agree. This matters because the last
        // line reserves a number for good.
        if (SemCodigoEmbarque(Texto(src, "TipoBilh"))) return;
        if (!EqualsIgnoreCase(Texto(src, "CodEmb"), "0209")) return;
        if (!ParametroGlobal().AsBoolean("HabilitarCodigoBarraCatracaCuritiba")) return;
        Definir(dados_, "Sequencial", int64_t(m_.NumeroTicketEmbarqueEstoque(src.FieldByName("Id").AsInteger())));
    }

    void NumeroDav(int32_t id, const std::string& modelo) {
        const bool voucher = platform::Trim(modelo) == "VOUCHER";
        // True means the DAV is found through the principal ticket, by a link of type 10. In the
        // split version a voucher takes that path and other tickets use their own; in the other
        // two versions it is the reverse, so a voucher there reads its own DAV.
        const bool porVinculo = ch_.DavDoVoucherPorVinculo ? voucher : !voucher;
        Query q(db_);
        q.SetSQL(porVinculo ? "SELECT Numero FROM DavPassagem JOIN PassagemVinculo ON "
                              "PassagemVinculo.Passagem_Id_Principal = DavPassagem.Passagem_Id WHERE "
                              "PassagemVinculo.Passagem_Id_Vinculada = :Passagem_Id AND PassagemVinculo.Tipo = 10 "
                              "ORDER BY DavPassagem.Id LIMIT 1"
                            : "SELECT Numero FROM DavPassagem WHERE Passagem_Id = :Passagem_Id ORDER BY Id LIMIT 1");
        q.ParamByName("Passagem_Id").SetAsInteger(id);
        q.Open();
        // Without a DAV the field stays unset rather than 0.
        if (!q.IsEmpty()) Copiar(dados_, "NumeroDAV", q, "Numero");
    }

    // Runs a one-value query that must contain the parameter :Passagem_Id. It gives 0 when no row
    // exists, so callers cannot tell that from a stored 0.
    int32_t Escalar(const char* sql, int32_t id) {
        Query q(db_);
        q.SetSQL(sql);
        q.ParamByName("Passagem_Id").SetAsInteger(id);
        q.Open();
        return q.IsEmpty() ? 0 : q.Fields(0).AsInteger();
    }

    // ---- Payments ----
    void LinhaPagamentoCartao(const Query& r, bool receiptsToTicket) {
        for (const char* c : {"Bandeira", "NSU", "CodigoAutorizacao", "Comprovante1Via", "Comprovante2Via"})
            Copiar(pagamento_, c, r);
        // Settlement plans bring a brand id, payment records only a brand name. The presence of
        // the column shows which query `r` is, and the name is translated when there is no id.
        if (r.FindField("BandeiraTEF_Id")) Copiar(pagamento_, "Bandeira_Id", r, "BandeiraTEF_Id");
        else Definir(pagamento_, "Bandeira_Id", int64_t(CodigoBandeira(Texto(r, "Bandeira"))));
        Copiar(pagamento_, "Parcelas", r, "QtdParcelaTEF");
        // Pagamento204 also wants the receipts on the ticket row. PagamentoRateio passes false and
        // copies them itself, because it must do so on runs that write no payment rows as well.
        if (receiptsToTicket) {
            Copiar(dados_, "Comprovante1Via", r);
            Copiar(dados_, "Comprovante2Via", r);
        }
    }

    std::string SqlPagamentosVenda() {
        // The LEFT joins keep cash payments, which have neither a card item nor a wallet.
        // ValorPago is the same column as Valor, so a payment record counts as paid in full. The
        // aliases match those of SqlPlanos, so LinhaPagamentoCartao can read either.
        return "SELECT VendaPagamento.Id AS PlanoPagamento_Id, VendaPagamento.Tipo AS FormaDePagamento, "
               "VendaPagamento.Valor, VendaPagamento.Valor AS ValorPago, VendaPagamentoItem.QtdParcela AS "
               "QtdParcelaTEF, VendaPagamentoItem.CartaoBandeira AS Bandeira, VendaPagamentoItem.AutorizacaoCodigo "
               "AS CodigoAutorizacao, VendaPagamentoItem.ComprovanteNSU AS NSU, VendaPagamentoItem.Comprovante1Via, "
               "VendaPagamentoItem.Comprovante2Via, CarteiraDigital.Id AS CarteiraDigital_Id, CarteiraDigitalItem.Id "
               "AS CarteiraDigitalItem_Id, Dono.NomeUsual AS CarteiraDigital_Nome "
               "FROM VendaPagamento LEFT JOIN VendaPagamentoItem ON VendaPagamentoItem.VendaPagamento_Id = "
               "VendaPagamento.Id LEFT JOIN Venda ON Venda.Id = VendaPagamento.Venda_Id "
               "LEFT JOIN CarteiraDigitalItemVendaPagamento AS CDIVP ON CDIVP.VendaPagamento_Id = VendaPagamento.Id "
               "LEFT JOIN CarteiraDigitalItem ON CarteiraDigitalItem.Id = CDIVP.CarteiraDigitalItem_Id "
               "LEFT JOIN CarteiraDigital ON CarteiraDigital.Id = CarteiraDigitalItem.CarteiraDigital_Id "
               "LEFT JOIN Pessoa AS Dono ON Dono.Id = CarteiraDigital.Pessoa_Id "
               "WHERE VendaPagamento.Venda_Id = :Venda ORDER BY VendaPagamento.Id, VendaPagamentoItem.Id";
    }
    static std::string SqlPlanos(bool alp) {
        // Gives one row per payment plan, in recording order, for an ALP or for a sale. The
        // authorisation code falls back on the receipt's NSU when it is NULL or a blank.
        std::string sql =
            "SELECT PlanoPagto.Id AS PlanoPagamento_Id, PlanoPagto.Descricao AS FormaDePagamento, "
            "PlanoAcerto.Valor AS valor, PlanoAcerto.ValorPago, IFNULL(AcertoTEF.QtdParcela, 0) AS QtdParcelaTEF, "
            "BandeiraTEF.Descricao AS Bandeira, AcertoTEF.BandeiraTEF_Id, AcertoTEF.Comprovante1Via, "
            "AcertoTEF.Comprovante2Via, CASE WHEN AcertoTEF.CodigoAutorizacao = ' ' OR AcertoTEF.CodigoAutorizacao "
            "IS NULL THEN AcertoTEF.NSUComprovante ELSE AcertoTEF.CodigoAutorizacao END AS CodigoAutorizacao, "
            "AcertoTEF.NSU ";
        if (alp)
            return sql +
                   "FROM ALP LEFT JOIN ALPPlanoAcerto ON ALPPlanoAcerto.ALP_Id = ALP.Id "
                   "LEFT JOIN PlanoAcerto ON PlanoAcerto.Id = ALPPlanoAcerto.PlanoAcerto_Id "
                   "LEFT JOIN PlanoPagto ON PlanoPagto.Id = PlanoAcerto.PlanoPagto_Id "
                   "LEFT JOIN PlanoAcertoTEF ON PlanoAcertoTEF.PlanoAcerto_Id = PlanoAcerto.Id "
                   "LEFT JOIN AcertoTEF ON AcertoTEF.Id = PlanoAcertoTEF.AcertoTEF_Id "
                   "LEFT JOIN BandeiraTEF ON BandeiraTEF.Id = AcertoTEF.BandeiraTEF_Id "
                   "WHERE ALP.Id = :Id GROUP BY PlanoPagto.Id ORDER BY MIN(ALPPlanoAcerto.Id)";
        // Everything is LEFT joined from Venda, so a confirmed sale without plans still returns
        // one row, with a NULL plan; Pagamento204 tests for that before it reads the payment
        // records. An unconfirmed sale returns nothing.
        return sql +
               "FROM Venda LEFT JOIN VendaPlanoAcerto ON VendaPlanoAcerto.Venda_Id = Venda.Id "
               "LEFT JOIN PlanoAcerto ON PlanoAcerto.Id = VendaPlanoAcerto.PlanoAcerto_Id "
               "LEFT JOIN PlanoPagto ON PlanoPagto.Id = PlanoAcerto.PlanoPagto_Id "
               "LEFT JOIN PlanoAcertoTEF ON PlanoAcertoTEF.PlanoAcerto_Id = PlanoAcerto.Id "
               "LEFT JOIN AcertoTEF ON AcertoTEF.Id = PlanoAcertoTEF.AcertoTEF_Id "
               "LEFT JOIN BandeiraTEF ON BandeiraTEF.Id = AcertoTEF.BandeiraTEF_Id "
               "WHERE Venda.Id = :Id AND Venda.Confirmada = 1 GROUP BY PlanoAcerto.PlanoPagto_Id "
               "ORDER BY MIN(VendaPlanoAcerto.Id)";
    }

    // The ALP's payment, shared by both payment rules: the web transaction, else its
    // settlement plans (one packet row per call, every plan in the totals).
    void PagamentoALP(const TValoresWeb& w, long double& soma, long double& somaPago) {
        Log("Buscando Formas de pagamento ALP: " + std::to_string(alp_));
        Query web(db_);
        web.SetSQL("SELECT Situacao, TipoPagamento FROM AlpTransacaoWEB WHERE ALP_Id = :ALP_Id ORDER BY Id");
        web.ParamByName("ALP_Id").SetAsInteger(alp_);
        web.Open();
        if (!web.IsEmpty()) {
            Log("Buscando Formas de pagamento ALP WEB: " + std::to_string(alp_));
            // A web payment is valued from the ticket, not from recorded plans: 50.00 fare, 3.50
            // fee, 1.25 insurance and 2.00 additional make 56.75. The same figure stands for both
            // due and paid.
            soma = somaPago = RoundTo(w.Tarifa + w.TaxaEmb + w.Seguro + w.Adicional, -2);
            const std::string forma = Texto(web, "TipoPagamento") == "D" ? "Cartão de débito" : "Cartão de crédito";
            Definir(dados_, "TipoPagamento", forma);
            // The payment form goes on every ticket, but the packet row and the layout text are
            // added once per call.
            if (!pagamentoFeito_) {
                pagamentoFeito_ = true;
                pagamento_.Append();
                Definir(pagamento_, "Forma", forma);
                pagamento_.Post();
                lista_.push_back(forma);
            }
            return;
        }
        Query q(db_);
        q.SetSQL(SqlPlanos(true));
        q.ParamByName("Id").SetAsInteger(alp_);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            // The first plan describes the payment in the packet. Later plans only add to the
            // totals below, so the row's Valor can be lower than Acerto_Valor.
            if (!pagamentoFeito_) {
                pagamentoFeito_ = true;
                const int32_t plano = q.FieldByName("PlanoPagamento_Id").AsInteger();
                // Plans 10, 39 and 15 have names of their own; any other plan is shown as a credit
                // card.
                const std::string forma = plano == 10   ? "Dinheiro"
                                          : plano == 39 ? "PIX"
                                          : plano == 15 ? "Cartão de débito"
                                                        : "Cartão de crédito";
                pagamento_.Append();
                Definir(pagamento_, "Cartao", false);
                Definir(pagamento_, "Forma", forma);
                Definir(dados_, "TipoPagamento", forma);
                // Cash and PIX have no card data, so brand, instalments and receipts are copied
                // only for the rest.
                if (plano != 10 && plano != 39) {
                    Definir(pagamento_, "Cartao", true);
                    Copiar(pagamento_, "Bandeira", q);
                    Copiar(pagamento_, "Parcelas", q, "QtdParcelaTEF");
                    Copiar(pagamento_, "Comprovante1Via", q);
                    Copiar(pagamento_, "Comprovante2Via", q);
                }
                Definir(pagamento_, "Valor", Dinheiro(q, "valor"));
                Definir(pagamento_, "ValorPago", Dinheiro(q, "ValorPago"));
                pagamento_.Post();
            }
            soma += Numero(q, "valor");
            somaPago += Numero(q, "ValorPago");
        }
    }

    void FecharPagamento(long double soma, long double somaPago) {
        Log("Valor do acerto: " + platform::FloatToStr(double(soma)));
        Log("Valor do acerto pago: " + platform::FloatToStr(double(somaPago)));
        // The totals go to the current ticket row, which the caller must have open for editing.
        // They are written even when they are zero.
        Definir(dados_, "Acerto_Valor", Currency::FromDouble(double(soma)));
        Definir(dados_, "Acerto_ValorPago", Currency::FromDouble(double(somaPago)));
    }

    // Every payment of the sale split over its BP-e tickets by each ticket's share of the
    // total, or the ALP's payment. The shares enter the packet once per call; each run
    // still writes the sale's summary on the ticket row at hand.
    void PagamentoRateio(const TValoresWeb* w) {
        Log("Venda: " + std::to_string(venda_) + " ALP: " + std::to_string(alp_));
        long double soma = 0, somaPago = 0;
        // Any ALP id other than zero takes this path before the sale's own payments are looked at.
        if (venda_ == 0 || alp_ != 0) {
            PagamentoALP(w ? *w : TValoresWeb{}, soma, somaPago);
            FecharPagamento(soma, somaPago);
            return;
        }
        Log("Buscando Formas de pagamento Venda: " + std::to_string(venda_));
        struct TPassagemRateio {
            int32_t Id;
            Currency Total;
        };
        std::vector<TPassagemRateio> passagens;
        Currency total;
        {
            Query q(db_);
            // A ticket's weight is all it charges: fare, insurance, toll, boarding fee and ferry,
            // plus the intermediation and service values of its complement, which count as 0
            // without one.
            q.SetSQL("SELECT Passagem.Id, Passagem.Tarifa + Passagem.Seguro + Passagem.Pedagio + Passagem.TaxaEmb + "
                     "Passagem.Balsa + IFNULL(Comp.IntermediacaoValor, 0) + IFNULL(Comp.TaxaServicoValor, 0) AS "
                     "Total FROM VendaItemBPe JOIN DaROD.MSGPA50 AS Passagem ON Passagem.Id = "
                     "VendaItemBPe.MSGPA50_Id LEFT JOIN DaROD.MSGPA50Complemento AS Comp ON Comp.MSGPA50_Id = "
                     "Passagem.Id WHERE VendaItemBPe.Venda_Id = :Venda ORDER BY VendaItemBPe.Id");
            q.ParamByName("Venda").SetAsInteger(venda_);
            q.Open();
            for (; !q.Eof(); q.Next()) {
                passagens.push_back({q.FieldByName("Id").AsInteger(), Dinheiro(q, "Total")});
                // The grand total has to be complete before the first share can be worked out, so
                // the tickets are gathered in their own pass.
                total += passagens.back().Total;
            }
        }
        Query q(db_);
        q.SetSQL(SqlPagamentosVenda());
        q.ParamByName("Venda").SetAsInteger(venda_);
        q.Open();
        // Read before the loops and held for the whole run: either every share of this run is
        // written to the packet or none is. The totals are computed in both cases, since each run
        // fills another ticket row.
        const bool linhas = !rateioFeito_;
        for (; !q.Eof(); q.Next()) {
            const std::string forma = Texto(q, "FormaDePagamento");
            const Currency valor = Dinheiro(q, "Valor");
            for (const TPassagemRateio& p : passagens) {
                // Tickets that total nothing leave no proportion to split by: their shares are 0.
                const long double proporcao =
                    total == Currency() ? 0.0L : RoundTo((long double)p.Total.ToDouble() / total.ToDouble(), -4);
                // The share is the payment times the ticket's proportion, each rounded to four
                // decimals. Tickets totalling 60.00 and 30.00 get 0.6667 and 0.3333, so a payment
                // of 100.00 splits into 66.67 and 33.33.
                const long double parte = RoundTo((long double)valor.ToDouble() * proporcao, -4);
                const bool dinheiro = EqualsIgnoreCase(forma, "Dinheiro");
                const bool carteira = EqualsIgnoreCase(forma, "Carteira digital");
                if (linhas) {
                    pagamento_.Append();
                    Definir(pagamento_, "Passagem_Id", int64_t(p.Id));
                    // The wallet fields are set to neutral values first, so a cash or card row
                    // carries 0 and empty text there rather than NULL.
                    Definir(pagamento_, "Forma_Id", int64_t(0));
                    Definir(pagamento_, "CarteiraDigital_Id", int64_t(0));
                    Definir(pagamento_, "CarteiraDigitalItem_Id", int64_t(0));
                    Definir(pagamento_, "CarteiraDigital_Nome", std::string());
                    Definir(pagamento_, "CarteiraDigital_Valor", Currency());
                    Definir(pagamento_, "Forma", forma);
                    // Whatever is neither cash nor digital wallet counts as a card, and the names
                    // are compared without regard to case.
                    Definir(pagamento_, "Cartao", !dinheiro && !carteira);
                    if (carteira) {
                        Copiar(pagamento_, "CarteiraDigital_Id", q);
                        Copiar(pagamento_, "CarteiraDigital_Nome", q);
                        Copiar(pagamento_, "CarteiraDigitalItem_Id", q);
                        // This is the whole payment, not the ticket's share; the share goes in
                        // Valor below.
                        Definir(pagamento_, "CarteiraDigital_Valor", valor);
                    } else if (!dinheiro) {
                        LinhaPagamentoCartao(q, false);
                    }
                    Definir(pagamento_, "Valor", Currency::FromDouble(double(parte)));
                    Definir(pagamento_, "ValorPago", Currency::FromDouble(double(parte)));
                    pagamento_.Post();
                    // One entry per share: two payments over two tickets add four texts to the
                    // layout list.
                    lista_.push_back(forma);
                }
                // The ticket row holds a single pair of receipts and one payment form, so the last
                // card payment and the last payment of the loop are what remain there.
                if (!dinheiro && !carteira) {
                    Copiar(dados_, "Comprovante1Via", q);
                    Copiar(dados_, "Comprovante2Via", q);
                }
                Definir(dados_, "TipoPagamento", forma);
                soma += parte;
                somaPago += parte;
            }
        }
        // From here on PagamentoRateio only writes summaries. Without the flag, the closing run in
        // Executar would add all shares a second time after a form had already caused them to be
        // written.
        rateioFeito_ = true;
        FecharPagamento(soma, somaPago);
    }

    // The sale's settlement plans (the first one only) or its payment records, all on the
    // first paid ticket of the call; or the ALP's payment.
    void Pagamento204(const Query& src) {
        Log("Venda: " + std::to_string(venda_) + " ALP: " + std::to_string(alp_));
        long double soma = 0, somaPago = 0;
        if (venda_ == 0 || alp_ != 0) {
            // The web amounts come from the query row, so on a form the fare here excludes the
            // intermediation and service values added to the packet.
            TValoresWeb w{Numero(src, "Tarifa"), Numero(src, "TaxaEmb"), Numero(src, "Seguro"), Numero(src, "Adicional")};
            PagamentoALP(w, soma, somaPago);
            FecharPagamento(soma, somaPago);
            return;
        }
        Log("Buscando Formas de pagamento Venda: " + std::to_string(venda_));
        Query planos(db_);
        planos.SetSQL(SqlPlanos(false));
        planos.ParamByName("Id").SetAsInteger(venda_);
        planos.Open();
        // A NULL or zero plan means the sale has no settlement plans, only payment records, which
        // the second branch reads.
        if (!planos.IsEmpty() && !planos.FieldByName("PlanoPagamento_Id").IsNull() &&
            planos.FieldByName("PlanoPagamento_Id").AsInteger() != 0) {
            // The flag is tested on each turn, so the loop ends after the first plan. On the next
            // paid tickets it is not entered at all, and their totals are written as zero.
            for (; !planos.Eof() && !pagamentoFeito_; planos.Next()) {
                pagamentoFeito_ = true;
                const int32_t plano = planos.FieldByName("PlanoPagamento_Id").AsInteger();
                const std::string n = std::to_string(planos.FieldByName("QtdParcelaTEF").AsInteger());
                std::string forma, texto;
                // Two wordings are kept: the short one for the payment packet, "Cartão débito",
                // and the full one for the ticket and the layout, "Cartão de débito". Credit adds
                // the instalments, so 3 gives "3x".
                if (plano == 10) forma = texto = "Dinheiro";
                else if (plano == 15) forma = "Cartão débito", texto = "Cartão de débito";
                else forma = "Cartão crédito " + n + "x", texto = "Cartão de crédito " + n + "x";
                pagamento_.Append();
                Definir(pagamento_, "Forma_Id", int64_t(plano));
                Definir(pagamento_, "Forma", forma);
                Definir(dados_, "TipoPagamento", texto);
                lista_.push_back(texto);
                if (plano != 10) {
                    // These plans are recorded as non-card payments, so no brand, instalments or
                    // receipts are copied for them.
                    if (plano == 28 || plano == 38 || plano == 39) {
                        Definir(pagamento_, "Cartao", false);
                    } else {
                        Definir(pagamento_, "Cartao", true);
                        LinhaPagamentoCartao(planos, true);
                    }
                }
                Definir(pagamento_, "Valor", Dinheiro(planos, "valor"));
                Definir(pagamento_, "ValorPago", Dinheiro(planos, "ValorPago"));
                soma += Numero(planos, "valor");
                somaPago += Numero(planos, "ValorPago");
                pagamento_.Post();
            }
        } else if (!pagamentoFeito_) {
            // Set before the query runs, so a sale without payment records is not searched again
            // for its other tickets.
            pagamentoFeito_ = true;
            Query q(db_);
            q.SetSQL(SqlPagamentosVenda());
            q.ParamByName("Venda").SetAsInteger(venda_);
            q.Open();
            // Unlike the plans above, every payment record gets its own row and adds to the
            // totals. The ticket row is shared, so TipoPagamento ends with the form of the last
            // record.
            for (; !q.Eof(); q.Next()) {
                const std::string forma = Texto(q, "FormaDePagamento");
                const Currency valor = Dinheiro(q, "Valor");
                pagamento_.Append();
                Definir(pagamento_, "Forma_Id", int64_t(0));
                Definir(pagamento_, "CarteiraDigital_Id", int64_t(0));
                Definir(pagamento_, "CarteiraDigitalItem_Id", int64_t(0));
                Definir(pagamento_, "CarteiraDigital_Nome", std::string());
                Definir(pagamento_, "CarteiraDigital_Valor", Currency());
                Definir(pagamento_, "Forma", forma);
                Definir(dados_, "TipoPagamento", forma);
                lista_.push_back(forma);
                if (EqualsIgnoreCase(forma, "Dinheiro")) {
                    Definir(pagamento_, "Cartao", false);
                } else if (EqualsIgnoreCase(forma, "Carteira digital")) {
                    Definir(pagamento_, "Cartao", false);
                    Copiar(pagamento_, "CarteiraDigital_Id", q);
                    Copiar(pagamento_, "CarteiraDigital_Nome", q);
                    Copiar(pagamento_, "CarteiraDigitalItem_Id", q);
                    Definir(pagamento_, "CarteiraDigital_Valor", valor);
                } else {
                    Definir(pagamento_, "Cartao", true);
                    LinhaPagamentoCartao(q, true);
                }
                Definir(pagamento_, "Valor", valor);
                Definir(pagamento_, "ValorPago", valor);
                soma += valor.ToDouble();
                somaPago += valor.ToDouble();
                pagamento_.Post();
            }
        }
        // Runs for every paid ticket, but only the one that did the settlement has amounts; the
        // others get zero, so adding up the ticket rows gives the payment once.
        FecharPagamento(soma, somaPago);
    }

    TServicoImpressao& m_;
    const TChaves& ch_;
    int32_t venda_, alp_, terminal_;
    // The recording connection, shared by the queries, the transaction and the module's boarding
    // steps. It is borrowed and never closed here.
    platform::Connection* db_;
    // Each table has one current row, and the helper methods write to it without naming it. A
    // route must have appended or opened the row before calling them.
    MemTable dados_, pagamento_;
    // Payment and gratuity texts of the whole call, in the order the tickets were handled. It is
    // not emptied between tickets, so a layout also receives the texts of those before it.
    std::vector<std::string> lista_;
    // Shared by PagamentoALP and Pagamento204: once either has described the payment in the
    // packet, no further ticket does so.
    bool pagamentoFeito_ = false;
    bool rateioFeito_ = false;
    // Tax texts of the last form handled: TributosImpresso sets them, Gratuidade clears them and
    // GerarLayout reads them.
    std::string textoICMS_, textoOutros_;
    boost::json::array layout_;
};

}  // namespace

bool TServicoImpressao::ImprimirVenda(TVersaoImpressao Versao, int32_t Venda_Id, int32_t ALP_Id, int32_t Terminal_Id,
                                      Variant& pDados, Variant& pPagamento, boost::json::array& Layout,
                                      std::string& pMsg) {
    // Any version other than Rateio and TEF runs with the switches of kTEFv2.
    const TChaves& ch = Versao == TVersaoImpressao::Rateio ? kRateio : Versao == TVersaoImpressao::TEF ? kTEF : kTEFv2;
    // The outputs are emptied first, so a caller that gets false does not see data of an earlier
    // print.
    pDados = Variant();
    pPagamento = Variant();
    pMsg.clear();
    VelumarServidor->InserirLog("ImprimirValidarPassagem_New -  12270");
    Layout = boost::json::array();
    platform::Connection* db = Gravacao();
    {
        Query q(db);
        q.SetSQL("SELECT Confirmada, Seccionamento_Id FROM Venda WHERE Id = :Venda_Id");
        q.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
        q.Open();
        platform::escritas::Verificado(platform::rpc::rule::State);  // only a confirmed sale prints, unless the print confirms it
        // From here to the end of the block a filled pMsg doubles as the mark "not confirmed". A
        // sale that does not exist is treated the same way.
        if (q.IsEmpty() || !q.FieldByName("Confirmada").AsBoolean()) pMsg = kMsgNaoConfirmada;
        // The owner check guards the confirmation alone: a print that confirms nothing writes
        // only what each ticket is given once (state), whichever agency prints it.
        platform::escritas::Verificado(platform::rpc::rule::Owner);
        if (ALP_Id == -1) {
            // Only the web platform confirms a sale by printing it for anyone; a terminal's
            // operator may do it only for a sale of the agency it is logged in at.
            if (SessaoVinculadaAoPrincipal()) {
                const auto principal = PrincipalAtual();
                const int32_t agencia = q.IsEmpty() ? 0 : q.FieldByName("Seccionamento_Id").AsInteger();
                if (!principal || principal->Seccionamento_Id != agencia) throw platform::Exception(kMsgOutraAgencia);
            }
            // The print confirms as the closing does: a sale already confirmed prints again,
            // an open one only once a payment is recorded.
            if (!pMsg.empty()) movimentosvenda::ExigirPagamentoRegistrado(*db, Venda_Id);
            // This update runs before the print opens its transaction, so unless the caller holds
            // one of its own, the sale stays confirmed even if the print then fails. It also has
            // to come first because SqlPlanos reads only confirmed sales.
            Query u(db);
            u.SetSQL("UPDATE Venda SET Confirmada = 1 WHERE Id = :Venda_Id ");
            u.ParamByName("Venda_Id").SetAsInteger(Venda_Id);
            u.ExecSQL();
            // Clearing the text turns the refusal into permission; the test after the block lets
            // the print go on.
            pMsg.clear();
        }
    }
    // False is returned only for an unconfirmed sale. Every other failure leaves the method as an
    // exception.
    if (!pMsg.empty()) return false;
    try {
        platform::RetryOnLockConflict("ImprimirVendaPassagem", [&] {
            // A new engine for each attempt: after a lost lock, the rows, texts and flags of the
            // failed round must not mix with the next one.
            TImpressaoVenda impressao(*this, ch, Venda_Id, ALP_Id, Terminal_Id);
            impressao.Executar(pDados, pPagamento, Layout);
        });
    } catch (const std::exception& e) {
        // Only a conflict lost on every round comes back bare (the engine words the rest).
        if (!platform::IsLockConflict(e)) throw;
        throw platform::Exception("Erro ao imprimir venda: " + std::string(e.what()));
    }
    return true;
}

// Gives the ticket its number from the boarding stock, reserving one on first use. Zero means that
// none could be taken; NumeroCatraca writes that result to the packet as it comes.
int32_t TServicoImpressao::NumeroTicketEmbarqueEstoque(int32_t Passagem_Id) {
    platform::Connection* db = Gravacao();
    platform::escritas::Verificado(platform::rpc::rule::State);  // a number taken is kept, one per ticket
    {
        Query q(db);
        q.SetSQL("SELECT   TicketEmbarqueEstoque.Numero FROM TicketEmbarqueEstoque WHERE "
                 "TicketEmbarqueEstoque.Passagem_Id = :Passagem_Id ORDER BY Id LIMIT 1");
        q.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
        q.Open();
        // A ticket printed again gets the number it already holds, so a reprint uses up no further
        // stock.
        if (!q.IsEmpty()) return q.Fields(0).AsInteger();
    }
    // The row lock keeps two sessions off one number; the guarded update catches a row
    // another session took between our read and our write all the same.
    platform::Transaction t(*db);
    // Each turn picks the lowest free number again, because the one tried before may now belong to
    // another ticket. Ten lost turns end in the same 0 as an empty stock.
    for (int tentativa = 0; tentativa < 10; ++tentativa) {
        Query q(db);
        // A row without a number has none to print: the lowest number is taken among numbered rows.
        q.SetSQL("SELECT Id, Numero FROM TicketEmbarqueEstoque WHERE Passagem_Id IS NULL AND Numero IS NOT NULL "
                 "ORDER BY Numero, Id LIMIT 1 FOR UPDATE");
        q.Open();
        // No free numbered row is left, so trying again would not help.
        if (q.IsEmpty()) break;
        Query u(db);
        u.SetSQL("UPDATE TicketEmbarqueEstoque SET Passagem_Id = :Passagem_Id WHERE Id = :Id AND Passagem_Id IS NULL");
        u.ParamByName("Passagem_Id").SetAsInteger(Passagem_Id);
        u.ParamByName("Id").SetAsInteger(q.FieldByName("Id").AsInteger());
        // One changed row proves that the number is this ticket's. Zero means the row was no
        // longer free when the update ran, and the loop looks for another.
        if (u.ExecSQL() == 1) {
            t.Commit();
            return q.FieldByName("Numero").AsInteger();
        }
    }
    // Nothing was reserved on this path; the commit just closes the transaction and lets go of its
    // row locks.
    t.Commit();
    return 0;
}
