// uSMAlp, web check-in print data: the print half of TServicoWebCheckin (uAlpWebCheckin.h).
// One packet row per ticket of the sale, from one of three sources: its BP-e tickets when it
// has any, else its fiscal-printer tickets and then its form tickets, each source read in
// one query for all its tickets. Free tickets, settlement amount, taxes and discount message
// follow the same rules in every source; the layouts of computerised forms go to Layout.
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "alp/uAlpWebCheckin.h"
#include "base/KaDesconto.h"
#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uLayoutImpressao.h"
#include "base/uTipo_Tarifa.h"
#include "host/uConexoesSessao.h"
#include "host/uParametro.h"
#include "host/uSMContainer.h"
#include "persons/uSMPessoa.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Transfer.h"
#include "pricing/uDescontoRegra.h"
#include "pricing/uServicosPrecificacao.h"
#include "pricing/uTarifaTributos.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/confirmation/uServicoVerificacoes.h"
#include "sales/recording/uServicoApoioGravacao.h"
#include "sales/uVendasGanchos.h"
#include "sales/printing/uCopiaCampo.h"

namespace {

using platform::Currency;
using platform::FieldType;
using platform::MemTable;
using platform::Query;
using platform::Variant;

// One column of the print packet. Tamanho is the text length and is given as 0 for the types that
// have no length, such as dates and numbers.
struct TCampo {
    const char* Nome;
    FieldType Tipo;
    int Tamanho;
};
// Short aliases so that each entry of the column table below stays on a few characters. They are
// visible in the whole unnamed namespace, so a local variable with the same letter would hide one.
constexpr FieldType I = FieldType::Integer, S = FieldType::String, D = FieldType::Date, H = FieldType::Time,
                    F = FieldType::Float, C = FieldType::Currency, B = FieldType::Boolean, DH = FieldType::DateTime;

// The print packet, in the order and with the sizes the agency client reads.
const std::vector<TCampo> kCampos{
    {"Id", I, 0}, {"Codigo", S, 5}, {"Empresa", S, 5}, {"Empresa_NomeUsual", S, 25}, {"Modelo", S, 10},
    {"Serie", S, 5}, {"Bilhete", S, 10}, {"Descricao", S, 50}, {"AgenteEmitente_CodigoSAT", S, 6},
    {"Agencia_Emitente", S, 50}, {"Agente_Nome", S, 35}, {"Agente_Login", S, 25}, {"DataVenda", D, 0},
    {"DataCaixa", D, 0}, {"DataSaida", D, 0}, {"HoraSaida", H, 0}, {"DataViagem", D, 0}, {"HoraViagem", H, 0},
    {"Linha_Codigo", S, 5}, {"Linha_Descricao", S, 50}, {"Linha_Prefixo", S, 15}, {"Linha_Passagem_Codigo", S, 5},
    {"Linha_Passagem_Descricao", S, 50}, {"Sentido", S, 5}, {"Categoria", S, 2}, {"Poltrona", S, 2},
    {"Origem_Codigo", S, 4}, {"Destino_Codigo", S, 4}, {"Embarque_Codigo", S, 4}, {"Embarque_Nome", S, 30},
    {"Embarque_UF", S, 2}, {"UFEmb_Id", I, 0}, {"Desembarque_Codigo", S, 4}, {"Desembarque_Nome", S, 30},
    {"Desembarque_UF", S, 2}, {"UFDesemb_Id", I, 0}, {"Embarque", S, 60}, {"Desembarque", S, 60},
    {"ICMSVlr", F, 0}, {"ICMS", F, 0}, {"OutrosVlr", F, 0}, {"Outros", F, 0}, {"TipoPagamento", S, 50},
    {"Plataforma", S, 6}, {"Msg", S, 50}, {"Prefixo", S, 15}, {"Comprovante1Via", S, 500},
    {"Comprovante2Via", S, 500}, {"Acerto_ValorPago", C, 0}, {"Acerto_Valor", C, 0}, {"Tarifa", F, 0},
    {"Seguro", F, 0}, {"TaxaEmbarque", F, 0}, {"Adicional", F, 0}, {"Descontos", F, 0},
    {"IntermediacaoValor", C, 0}, {"IntermediacaoPercentagem", C, 0}, {"DescontoRecurso", F, 0},
    {"DescontoEfetivo", F, 0}, {"DescontoLimite", F, 0}, {"DescontoAutorizado", F, 0}, {"DescontoItem_Id", I, 0},
    {"DescontoPercentual", F, 0}, {"TipoBilhete", S, 2}, {"Situacao", S, 1}, {"Passageiro_CPF", S, 15},
    {"Passageiro_Nome", S, 100}, {"Passageiro_NumeroDocto", S, 20}, {"Passageiro_OrgExpDocto", S, 10},
    {"Passageiro_Telefone", S, 15}, {"ALP_Id", I, 0}, {"Venda_Id", I, 0}, {"Cliente_Nome", S, 35},
    {"Cliente_Documento", S, 20}, {"VendaItem_Id", I, 0}, {"Informatizado", B, 0}, {"CodigoRecebimento", I, 0},
    {"Layout", S, 1500}, {"Impressora", S, 50}, {"LPP", S, 50}, {"Altura", I, 0}, {"Largura", I, 0},
    {"TituloImpressao", S, 50}, {"DataRegistro", D, 0}, {"HoraRegistro", H, 0}, {"Tipo", S, 2},
    {"Observer_Id_Fila", I, 0}, {"Observer_Imprimiu", B, 0}, {"Observer_COO", S, 10}, {"Observer_CCF", S, 10},
    {"Observer_NumeroSerie", S, 20}, {"ExisteComplemento", I, 0}, {"TarifaReal", C, 0}, {"TarifaPromocional", C, 0},
    {"DescontoValor", C, 0}, {"TarifaTipo", S, 10}, {"AgenciaEmitente_RazaoSocial", S, 50},
    {"AgenciaEmitente_CNPJ", S, 20}, {"AgenciaEmitente_Codigo", S, 4}, {"AgenciaEmitente_Nome", S, 70},
    {"AgenciaEmitente_Endereco", S, 70}, {"AgenciaEmitente_EnderecoNumero", I, 0},
    {"AgenciaEmitente_EnderecoBairro", S, 35}, {"AgenciaEmitente_Localidade", S, 70}, {"AgenciaEmitente_UF", S, 2},
    {"AgenciaEmitente_CodigoIBGE", S, 10}, {"AgenciaAutorizada_Codigo", S, 4}, {"AgenciaAutorizada_Nome", S, 70},
    {"AgenciaAutorizada_Endereco", S, 70}, {"AgenciaAutorizada_Localidade", S, 70}, {"AgenciaAutorizada_UF", S, 2},
    {"AgenciaAutorizada_CodigoIBGE", S, 10}, {"AgenteEmitente_Codigo", S, 10}, {"AgenteEmitente_Nome", S, 35},
    {"AgenteEmitente_Login", S, 25}, {"Categoria_CodigoVRK", S, 2}, {"BPeTipoServico_Codigo", S, 2},
    {"BPeTipoServico_Descricao", S, 30}, {"Embarque_ViagemData", D, 0}, {"Embarque_ViagemHora", H, 0},
    {"Viagem_Tipo", S, 20}, {"Viagem_Plataforma", S, 10}, {"Viagem_SeccInicioIBGE", S, 10},
    {"Viagem_SeccInicioUF", S, 2}, {"Viagem_SeccFimIBGE", S, 10}, {"Viagem_SeccFimUF", S, 2},
    {"Viagem_DataSaida", D, 0}, {"Viagem_HoraSaida", H, 0}, {"Empresa_TAR", S, 20},
    {"EmpresaEmitenteJuridica_Id", I, 0}, {"EmpresaEmitente_Nome", S, 70}, {"EmpresaEmitente_NomeUsual", S, 50},
    {"EmpresaEmitenteJuridica_CNPJ", S, 25}, {"EmpresaEmitenteJuridica_IE", S, 15},
    {"EmpresaEmitenteJuridica_IM", S, 20}, {"EmpresaEmitenteEndereco_Logradouro", S, 72},
    {"EmpresaEmitenteEndereco_Numero", S, 10}, {"EmpresaEmitenteEndereco_Bairro", S, 72},
    {"EmpresaEmitenteEndereco_CEP", S, 8}, {"EmpresaEmitenteLocalidade_Nome", S, 72},
    {"EmpresaEmitenteLocalidade_CodigoIBGE", S, 10}, {"EmpresaEmitenteUF_UF", S, 2}, {"ChaveAcesso", S, 150},
    {"Protocolo", S, 100}, {"DataHoraRegistroBPe", DH, 0}, {"TipoCortesia", S, 20},
    {"IsentarCobrancaImpostos", B, 0}, {"IsentarGeral", B, 0}, {"Sequencial", I, 0}, {"BPeTipoCST_Codigo", S, 2},
    {"BPeTipoCST_CodigoParcial", S, 2}, {"BPeTipoCST_CobrarICMS", B, 0}, {"QRCode_TaxaVirtual", S, 50},
    {"QRCode_Erro", S, 1000}, {"QRCode_DescricaoTaxa", S, 50}, {"Pedagio", C, 0}, {"Balsa", C, 0},
    {"Desconto_Id", I, 0}, {"ConsultaPublica", S, 255}, {"URLQRCode", S, 200}};

// The BP-e columns copied under their own names.
const char* const kColunasBPe[] = {
    "Id", "Empresa", "Codigo", "Modelo", "Serie", "Bilhete", "ConsultaPublica", "AgenciaEmitente_RazaoSocial",
    "AgenciaEmitente_CNPJ", "AgenciaEmitente_Codigo", "AgenciaEmitente_Nome", "AgenciaEmitente_Endereco",
    "AgenciaEmitente_EnderecoBairro", "AgenciaEmitente_Localidade", "AgenciaEmitente_UF",
    "AgenciaEmitente_CodigoIBGE", "AgenciaAutorizada_Codigo", "AgenciaAutorizada_Nome", "AgenciaAutorizada_Endereco",
    "AgenciaAutorizada_Localidade", "AgenciaAutorizada_UF", "AgenciaAutorizada_CodigoIBGE", "AgenteEmitente_Codigo",
    "AgenteEmitente_Nome", "AgenteEmitente_Login", "DataCaixa", "Viagem_Tipo", "Viagem_Plataforma",
    "Viagem_SeccInicioIBGE", "Viagem_SeccInicioUF", "Viagem_SeccFimIBGE", "Viagem_SeccFimUF", "Viagem_DataSaida",
    "Viagem_HoraSaida", "Embarque_ViagemData", "Embarque_ViagemHora", "Linha_Codigo", "Linha_Descricao",
    "Linha_Prefixo", "Linha_Passagem_Codigo", "Linha_Passagem_Descricao", "Sentido", "Categoria_CodigoVRK",
    "BPeTipoServico_Codigo", "BPeTipoServico_Descricao", "Poltrona", "Embarque_Codigo", "Embarque_Nome",
    "Embarque_UF", "Desembarque_Codigo", "Desembarque_Nome", "Desembarque_UF", "Tarifa", "Seguro", "Adicional",
    "Pedagio", "Balsa", "IntermediacaoValor", "IntermediacaoPercentagem", "Descontos", "DescontoPercentual",
    "Passageiro_CPF", "Passageiro_Nome", "Passageiro_Telefone", "ALP_Id", "Venda_Id", "Cliente_Nome",
    "Cliente_Documento", "VendaItem_Id", "Tipo", "ExisteComplemento", "Empresa_TAR", "EmpresaEmitenteJuridica_Id",
    "EmpresaEmitente_Nome", "EmpresaEmitente_NomeUsual", "EmpresaEmitenteJuridica_CNPJ", "EmpresaEmitenteJuridica_IE",
    "EmpresaEmitenteJuridica_IM", "EmpresaEmitenteEndereco_Logradouro", "EmpresaEmitenteEndereco_Numero",
    "EmpresaEmitenteEndereco_Bairro", "EmpresaEmitenteEndereco_CEP", "EmpresaEmitenteLocalidade_Nome",
    "EmpresaEmitenteLocalidade_CodigoIBGE", "EmpresaEmitenteUF_UF", "ChaveAcesso", "Protocolo", "BPeTipoCST_Codigo",
    "BPeTipoCST_CodigoParcial", "DataHoraRegistroBPe", "URLQRCode", "TipoCortesia"};

using copiacampo::Copiar;
// Writes one value into the current packet row, looking the column up by name. The row must be
// open, that is, between the Append and the Post of the loop that builds it.
template <class T>
void Definir(MemTable& t, const char* campo, const T& valor) {
    t.FieldByName(campo).SetValue(Variant(valor));
}
// Reads text with NULL turned into an empty string, so callers compare codes and types without a
// null test. The price is that NULL and empty can no longer be told apart.
std::string Texto(const Query& q, const char* c) {
    return q.FieldByName(c).IsNull() ? std::string() : q.FieldByName(c).AsString();
}
// Reads a number with NULL turned into 0, which lets sums and tests such as "> 0" run on
// outer-joined columns. The value is widened to long double so that the tax arithmetic is done in
// the wider type before rounding.
long double Numero(const Query& q, const char* c) {
    return q.FieldByName(c).IsNull() ? 0.0L : (long double)q.FieldByName(c).AsFloat();
}
// Same reading as Numero, but from the packet row being built. The BP-e tax base needs it because
// TarifaReal can be written there by several branches and is not a plain copy of one query column.
long double NumeroPacote(MemTable& t, const char* c) {
    const platform::Field& f = t.FieldByName(c);
    return f.IsNull() ? 0.0L : (long double)f.AsFloat();
}

// The gratuity label of a free ticket's type; the BP-e source knows two more.
std::string RotuloGratuidade(const std::string& tipo, bool bpe) {
    // Built once, on the first call. A code that is not listed ends in an empty label, which
    // Gratuidade treats as "nothing to print".
    static const std::map<std::string, std::string> rotulos{
        {"06", "Autorização de viagem - Passe livre"}, {"08", "Gratuidade de criança"},
        {"09", "Passe livre auditores e Agente de trabalho"}, {"10", "Bilhete de viagem do jovem"},
        {"11", "Bilhete de viagem do idoso"}, {"16", "Transporte militar gratuito"}};
    // With bpe false, codes 05 and 17 fall through to the map, which does not hold them, so the
    // printer and form sources give them an empty label.
    if (bpe && tipo == "05") return "Passe livre empresarial";
    if (bpe && tipo == "17") return "Cortesia";
    const auto i = rotulos.find(tipo);
    return i == rotulos.end() ? std::string() : i->second;
}

// The columns the fiscal-printer and form sources read of a ticket and its sale item, for
// every item of one kind of the sale in one query.
std::string SqlItens(bool ecf) {
    // Boarding and alighting names come from different ticket columns: a printer ticket uses its
    // origin and destination, a form ticket its boarding and alighting codes. The choice feeds
    // both the joins to Emb and Des and the "code-name" texts, so the two places must keep using
    // the same pair.
    const char* emb = ecf ? "CodOrig" : "CodEmb";
    const char* des = ecf ? "CodDes" : "Desemb";
    // Builds one summed column per discount type. desconto("Limite") gives a subquery on Tipo =
    // 'Limite' named DescontoLimite, 0 when the ticket has no such discount. Being a subquery and
    // not a join, it cannot multiply the ticket rows. The type goes into the SQL text unescaped,
    // so pass literals.
    auto desconto = [](const char* tipo) {
        return std::string("IFNULL((SELECT SUM(DI.ValorDesconto) FROM DaROD.DescontoItem DI WHERE DI.Empresa = "
                           "Passagem.Codigo AND TRIM(DI.Modelo) = TRIM(Passagem.Modelo) AND TRIM(DI.Serie) = "
                           "TRIM(Passagem.Serie) AND DI.Bilhete = Passagem.Bilhete AND DI.Tipo = '") +
               tipo + "'), 0) AS Desconto" + tipo + ", ";
    };
    // Columns common to both kinds. Each amount in the Adicional sum has its own IFNULL, because
    // in SQL one NULL term would make the whole sum NULL: a toll of 4.00 with a NULL ferry must
    // still give 4.00.
    std::string sql =
        "SELECT Item.Id AS VendaItem_Id, Item.Venda_Id, Passagem.Id, Passagem.Codigo, Passagem.Empresa, "
        "Passagem.Modelo, Passagem.Serie, Passagem.Bilhete, Passagem.Tipo, Passagem.CodAgExt, Passagem.Operador, "
        "Passagem.Venda, Passagem.DataCaixa, Passagem.Saida, Passagem.HorInic, CAST(Passagem.Viagem AS DATE) AS Viagem, "
        "Passagem.HorPart, Passagem.CodLin, Passagem.Categ, Passagem.Poltrona, Passagem.CodOrig, Passagem.CodDes, "
        "Passagem.CodEmb, Passagem.Desemb, IFNULL(Passagem.Tarifa, 0) AS Tarifa, IFNULL(Passagem.Seguro, 0) AS Seguro, "
        "IFNULL(Passagem.TaxaEmb, 0) AS TaxaEmb, Passagem.TipoBilh, Passagem.SitBilh, Passagem.NomePass, "
        "Passagem.NumDoc, Passagem.OrgExp, Passagem.Fone, IF(Passagem.Sentido = '1', 'Ida', 'Volta') AS Sentido, "
        "IFNULL(Passagem.Balsa, 0) AS Balsa, IFNULL(Passagem.Pedagio, 0) AS Pedagio, IFNULL(Passagem.Balsa, 0) + "
        "IFNULL(Passagem.Pedagio, 0) AS Adicional, ";
    // These four calls produce DescontoRecurso, DescontoEfetivo, DescontoLimite and
    // DescontoAutorizado, names that LinhaPassagem copies unchanged into the packet.
    sql += desconto("Recurso") + desconto("Efetivo") + desconto("Limite") + desconto("Autorizado");
    // Lookups that could match several records take the lowest Id or LIMIT 1, so an item stays one
    // row. For ICMSEmbarque a short code is padded, "209" becoming "0209"; the length test is
    // there because LPAD would cut a longer code down to 4. Both branches of the last choice
    // return the same column names, with NULL form data for printer tickets, so the reading code
    // needs no separate case.
    sql += std::string(
               "IFNULL((SELECT MIN(DI.Id) FROM DaROD.DescontoItem DI WHERE DI.Empresa = Passagem.Codigo AND "
               "TRIM(DI.Modelo) = TRIM(Passagem.Modelo) AND TRIM(DI.Serie) = TRIM(Passagem.Serie) AND DI.Bilhete = "
               "Passagem.Bilhete), 0) AS DescontoItem_Id, "
               "(SELECT AP.ALP_Id FROM AlpPassagemEmitida AE JOIN AlpPassagem AP ON AP.Id = AE.ALPPassagem_Id WHERE "
               "AE.MSGPA50_Id = Passagem.Id ORDER BY AE.Id LIMIT 1) AS ALP_Id, "
               "IF(Comp.Id IS NULL, 0, 1) AS ExisteComplemento, Comp.DescontoPercentagem, Comp.Desconto_Id, "
               "Comp.TarifaReal, Comp.TarifaPromocional, Comp.TarifaTipo, Comp.DescontoMsgPassagem, "
               "Emb.Nome AS Embarque_Nome, Des.Nome AS Desembarque_Nome, EmbUF.Sigla AS Embarque_UF, EmbUF.Id AS "
               "UFEmb_Id, DesUF.Sigla AS Desembarque_UF, DesUF.Id AS UFDesemb_Id, "
               "CONCAT(IFNULL(Passagem.") + emb + ", ''), '-', IFNULL(Emb.Nome, '')) AS Embarque, CONCAT(IFNULL(Passagem." +
           des + ", ''), '-', IFNULL(Des.Nome, '')) AS Desembarque, " +
           (ecf ? "CONCAT(IFNULL(LinOrig.Nome, ''), '=', IFNULL(LinDest.Nome, '')) AS Descricao, "
                : "CONCAT(IFNULL(Emb.Nome, ''), ' x ', IFNULL(Des.Nome, '')) AS Descricao, ") +
           "(SELECT UF.ICMSSaida FROM Seccionamento SI JOIN Localidade LI ON LI.Id = SI.Localidade_Id JOIN Uf UF ON "
           "UF.Id = LI.Uf_Id WHERE SI.Codigo = IF(CHAR_LENGTH(Passagem.CodEmb) >= 4, Passagem.CodEmb, "
           "LPAD(Passagem.CodEmb, 4, '0')) LIMIT 1) AS ICMSEmbarque, "
           "Viagem.Tipo AS Viagem_Tipo, Func_ViagemItemPlataforma(Viagem.Id, Emb.Id) AS Plataforma, "
           "Func_LinhaPrefixoANTT(Passagem.Linha, Passagem.Categ, TIMESTAMP(Passagem.Venda, IFNULL(Passagem.Hora, "
           "'00:00:00'))) AS Prefixo, Linha.Codigo AS Linha_Passagem_Codigo, Func_LinhaDescricao(Linha.Codigo) AS "
           "Linha_Passagem_Descricao, "
           "EXISTS(SELECT 1 FROM AlpTransacaoWEB W WHERE W.ALP_Id = (SELECT AP.ALP_Id FROM AlpPassagemEmitida AE JOIN "
           "AlpPassagem AP ON AP.Id = AE.ALPPassagem_Id WHERE AE.MSGPA50_Id = Passagem.Id ORDER BY AE.Id LIMIT 1)) AS "
           "AlpWeb, "
           "EmpresaPessoa.NomeUsual AS Empresa_NomeUsual, CONCAT(IFNULL(Ag.Codigo, ''), ' - ', IFNULL(Ag.Nome, '')) AS "
           "Agencia_Emitente, Vendedor.Nome AS Agente_Nome, Usr.Login AS Agente_Login, Cliente.Nome AS Cliente_Nome, "
           "COALESCE(ClienteF.CPF, ClienteJ.CNPJ) AS Cliente_Documento, V.DataRegistro, V.HoraRegistro, " +
           (ecf ? "1 AS Informatizado, NULL AS FormaModelo, NULL AS FormaSerie, NULL AS FormaNumero "
                : "IFNULL(ProdutoImpresso.Informatizado, 0) AS Informatizado, ModeloImpresso.Codigo AS FormaModelo, "
                  "SerieImpresso.Codigo AS FormaSerie, ProdutoIndividual.Numero AS FormaNumero ");
    // The ticket is inner-joined in both variants, so a sale item without a ticket record yields
    // no row. Here the company is found through the ticket's own company code, taking the lowest
    // PessoaEmpresa Id when the code is repeated.
    if (ecf) {
        sql += "FROM VendaItemECF Item JOIN DaROD.MSGPA50 Passagem ON Passagem.Id = Item.MSGPA50_Id "
               "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Id = (SELECT MIN(PE.Id) FROM PessoaEmpresa PE WHERE PE.Codigo = "
               "Passagem.Codigo) "
               "LEFT JOIN Pessoa EmpresaPessoa ON EmpresaPessoa.Id = PessoaEmpresa.Pessoa_Id ";
    } else {
        // The form, its model and its series are outer-joined: an item with no individual product
        // still gives a packet row, with Informatizado 0 and therefore no layout. The company is
        // the owner of the product and not the one coded on the ticket.
        sql += "FROM VendaItem Item JOIN DaROD.MSGPA50 Passagem ON Passagem.Id = Item.MSGPA50_Id "
               "LEFT JOIN ProdutoIndividual ON ProdutoIndividual.Id = Item.ProdutoIndividual_Id "
               "LEFT JOIN Produto ON Produto.Id = ProdutoIndividual.Produto_Id "
               "LEFT JOIN ProdutoImpresso ON ProdutoImpresso.Produto_Id = Produto.Id "
               "LEFT JOIN ModeloImpresso ON ModeloImpresso.Id = ProdutoImpresso.ModeloImpresso_Id "
               "LEFT JOIN SerieImpresso ON SerieImpresso.Id = ProdutoImpresso.SerieImpresso_Id "
               "LEFT JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = Produto.Pessoa_Id_Empresa "
               "LEFT JOIN Pessoa EmpresaPessoa ON EmpresaPessoa.Id = PessoaEmpresa.Pessoa_Id ";
    }
    // Shared tail of both statements. The complement is the one with the lowest Id, and the trip
    // is the first confirmed one matching line, direction, departure date and time; without a
    // match their columns are NULL. ORDER BY Item.Id fixes the order of the packet rows and, with
    // it, the order of the layouts.
    sql += std::string("JOIN Venda V ON V.Id = Item.Venda_Id "
                       "LEFT JOIN Seccionamento Ag ON Ag.Id = V.Seccionamento_Id "
                       "LEFT JOIN Pessoa Vendedor ON Vendedor.Id = V.Pessoa_Id_Vendedor "
                       "LEFT JOIN Usuarios Usr ON Usr.IdUser = V.Usuarios_Id "
                       "LEFT JOIN Pessoa Cliente ON Cliente.Id = V.Pessoa_Id_Cliente "
                       "LEFT JOIN PessoaFisica ClienteF ON ClienteF.Pessoa_Id = Cliente.Id "
                       "LEFT JOIN PessoaJuridica ClienteJ ON ClienteJ.Pessoa_Id = Cliente.Id "
                       "LEFT JOIN Seccionamento Emb ON Emb.Codigo = Passagem.") +
           emb + " LEFT JOIN Seccionamento Des ON Des.Codigo = Passagem." + des +
           " LEFT JOIN Localidade EmbLoc ON EmbLoc.Id = Emb.Localidade_Id "
           "LEFT JOIN Uf EmbUF ON EmbUF.Id = EmbLoc.Uf_Id "
           "LEFT JOIN Localidade DesLoc ON DesLoc.Id = Des.Localidade_Id "
           "LEFT JOIN Uf DesUF ON DesUF.Id = DesLoc.Uf_Id "
           "LEFT JOIN DaROD.MSGPA50Complemento Comp ON Comp.Id = (SELECT MIN(C1.Id) FROM DaROD.MSGPA50Complemento C1 "
           "WHERE C1.MSGPA50_Id = Passagem.Id) "
           "LEFT JOIN Linha ON Linha.Codigo = Passagem.CodLin "
           "LEFT JOIN Seccionamento LinOrig ON LinOrig.Id = Linha.SeccionamentoOrigem_Id "
           "LEFT JOIN Seccionamento LinDest ON LinDest.Id = Linha.SeccionamentoDestino_Id "
           "LEFT JOIN Viagem ON Viagem.Id = (SELECT VG.Id FROM Viagem VG JOIN Horario HH ON HH.Id = VG.Horario_Id "
           "WHERE HH.Linha_Id = Linha.Id AND HH.Sentido = IF(Passagem.Sentido = '1', 'Ida', 'Volta') AND "
           "VG.DataSaida = Passagem.Saida AND VG.HoraSaida = Passagem.HorInic AND VG.Confirmado = 1 ORDER BY VG.Id "
           "LIMIT 1) "
           "WHERE Item.Venda_Id = :Venda ORDER BY Item.Id";
    return sql;
}

// Builds the packet for one sale. Each source loop appends a row to dados_, fills it through the
// shared rules and posts it. The rules also leave the gratuity labels and the two tax texts in
// members, which the form loop hands to the layout generator before it posts the row. Meant for a
// single Executar call, since rows, labels and caches are not reset between calls.
class TImpressaoWebCheckin {
public:
    // The full column list is declared before the data set is created, whatever the source. A
    // source fills just the columns it knows, and the rest stay as Append left them. The session
    // is kept by reference and must outlive this object.
    TImpressaoWebCheckin(platform::Connection& c, const TSessao& s) : db_(c), sessao_(s) {
        for (const TCampo& f : kCampos) dados_.AddFieldDef(f.Nome, f.Tipo, f.Tamanho);
        dados_.CreateDataSet();
    }

    // Chooses the source with a one-row probe of VendaItemBPe, fills dados_ and returns it as a
    // packet. Layout is handed to the printer and form loops, and only computerised forms add to
    // it, so a BP-e sale leaves it as received.
    Variant Executar(int32_t Venda_Id, boost::json::array& Layout) {
        Query b(&db_);
        b.SetSQL("SELECT 1 FROM VendaItemBPe WHERE Venda_Id = :Venda LIMIT 1");
        b.ParamByName("Venda").SetAsInteger(Venda_Id);
        b.Open();
        if (!b.Eof()) {
            BPe(Venda_Id);
        } else {
            // Printer tickets go first, then forms. Both calls append to the same packet, so
            // swapping them changes the row order the client receives.
            FormasOuImpressora(Venda_Id, true, Layout);
            FormasOuImpressora(Venda_Id, false, Layout);
        }
        // The loops post their own rows, so this acts only if the table is still in an editing
        // state. A sale without tickets arrives here with no rows and is still returned as a
        // packet.
        if (dados_.State() != platform::DataSetState::Browse) dados_.Post();
        dados_.First();
        return Variant(std::shared_ptr<const platform::DataPacket>(platform::DataPacket::FromMemTable(dados_)));
    }

private:
    void Log(const std::string& s) { VelumarServidor->InserirLog(s); }

    // The pricing services on the session's connections (vehicle types, discount rules,
    // the other-tax rate).
    static TServicosPrecificacao Precificacao() { return TServicosPrecificacao(*conexoessessao::Gravacao(), *conexoessessao::Leitura()); }
    // The other-tax rate of the form sources (the tariff module's reading of the parameter).
    double OutrosTributos() {
        // Looked up on the first paid printer or form ticket and then kept for the sale. The
        // optional separates "not read yet" from a rate that is really 0, so a zero rate is not
        // looked up again for each ticket.
        if (!outros_) outros_ = Precificacao().Tributos.OutrosTributos("OutrosTributos");
        return *outros_;
    }

    // ---- Shared rules ----
    void Gratuidade(const std::string& tipo, bool bpe) {
        // Fills the payment columns of a ticket without a fare: a label taken from its type and a
        // settlement of zero. It needs an open row, and the bpe flag decides whether the two extra
        // labels are available.
        const std::string rotulo = RotuloGratuidade(tipo, bpe);
        if (!rotulo.empty()) rotulos_.push_back(rotulo);
        // The tax texts belong to the previous paid ticket, if there was one. Without clearing
        // them, a free form would be laid out with that ticket's taxes.
        textoICMS_.clear();
        textoOutros_.clear();
        // A free type without a label of its own prints no payment text rather than failing
        // once the tickets are already issued.
        Definir(dados_, "TipoPagamento", rotulos_.empty() ? std::string() : rotulos_.front());
        Definir(dados_, "Acerto_Valor", Currency());
        Definir(dados_, "Acerto_ValorPago", Currency());
    }
    // Sets the settlement from the ticket's own amounts; no payment record is read, and venda, alp
    // and web affect just the log lines. A fare of 50.00 with 3.20 boarding fee, 1.50 insurance
    // and 0.30 extras gives 55.00, written as both the amount due and the amount paid.
    void Acerto(int32_t venda, int32_t alp, bool web, long double tarifa, long double taxa, long double seguro,
                long double adicional) {
        Log("Venda: " + std::to_string(venda) + " ALP: " + std::to_string(alp));
        Log("Buscando Formas de pagamento ALP: " + std::to_string(alp));
        if (web) Log("Buscando Formas de pagamento ALP WEB: " + std::to_string(alp));
        // The four amounts are added first and rounded once to cents, so rounding differences do
        // not pile up term by term.
        const Currency a = Currency::FromDouble(double(RoundTo(tarifa + taxa + seguro + adicional, -2)));
        Log("Valor do acerto: " + platform::CurrToStr(a));
        Log("Valor do acerto pago: " + platform::CurrToStr(a));
        Definir(dados_, "Acerto_Valor", a);
        Definir(dados_, "Acerto_ValorPago", a);
    }
    // Builds the "rate;amount;" text that the layout generator receives, closing semicolon
    // included. The amount is cut to two decimals and not rounded: a fare of 33.33 at 12% is
    // 3.9996, shown here as 3.99, while the packet column for the same tax is rounded to 4.00.
    static std::string TextoTributo(double taxa, long double tarifa) {
        return FormatMoney(taxa) + ";" + FormatMoney(TruncateDecimals(tarifa / 100.0L * taxa, 2)) + ";";
    }
    // Taxes of a paid printer or form ticket, written both as packet columns and as layout texts.
    // The base is the fare alone, without fee, insurance or extras, and the ICMS rate is that of
    // the state of the boarding code, as read by SqlItens. An unknown state counts as rate 0.
    void TributosImpresso(const Query& q) {
        const long double tarifa = Numero(q, "Tarifa");
        const double icms = double(Numero(q, "ICMSEmbarque")), outros = OutrosTributos();
        Definir(dados_, "ICMS", icms);
        Definir(dados_, "ICMSVlr", double(RoundTo(tarifa / 100.0L * icms, -2)));
        Definir(dados_, "Outros", outros);
        Definir(dados_, "OutrosVlr", double(RoundTo(tarifa / 100.0L * outros, -2)));
        textoICMS_ = TextoTributo(icms, tarifa);
        textoOutros_ = TextoTributo(outros, tarifa);
    }
    // Copies the fare data of the ticket's complement. Msg is blanked first and receives the
    // complement's text just for the "Líquida" fare type, so a ticket with any other type prints
    // no discount message. Call it only when the row has a complement, otherwise the copied
    // columns are NULL.
    void Complemento(const Query& q) {
        Copiar(dados_, "Desconto_Id", q);
        Copiar(dados_, "TarifaReal", q);
        Copiar(dados_, "TarifaPromocional", q);
        Definir(dados_, "Msg", std::string());
        if (platform::SameText(Texto(q, "TarifaTipo"), "Líquida")) Copiar(dados_, "Msg", q, "DescontoMsgPassagem");
    }
    // Finds the discount message for a ticket that has no complement by searching the discount
    // rules again with the ticket's line, dates, places, agency, vehicle type and employee. It
    // reads the query columns by name and serves both SqlItens and the BP-e procedure, so both
    // must supply these names. When nothing applies, Msg is left untouched.
    void MensagemDesconto(const Query& q, int32_t funcionario) {
        Log("*** DescontoBusca");
        Log("*** SMDesconto");
        TDescontoBusca busca;
        busca.Linha_Codigo = Texto(q, "CodLin");
        // NULL dates and times are skipped, leaving the search field at its initial value. DateOf
        // and TimeOf strip the other half, so that the date carries no time and the time no date.
        if (!q.FieldByName("Saida").IsNull()) busca.DataSaida = platform::DateOf(q.FieldByName("Saida").AsDateTime());
        if (!q.FieldByName("HorInic").IsNull()) busca.HoraSaida = platform::TimeOf(q.FieldByName("HorInic").AsDateTime());
        busca.Horario_Sentido = Texto(q, "Sentido");
        const bool comViagem = !q.FieldByName("Viagem").IsNull();
        // The rules are searched by travel date when the ticket has one: sold on the 1st for a
        // trip on the 10th, it is looked up as of the 10th. The sale date is the fallback, and a
        // blank date is used if both are NULL.
        busca.DataVenda = comViagem ? q.FieldByName("Viagem").AsDateTime()
                                    : (q.FieldByName("Venda").IsNull() ? platform::TDateTime()
                                                                       : q.FieldByName("Venda").AsDateTime());
        if (comViagem) busca.DataViagem = q.FieldByName("Viagem").AsDateTime();
        busca.Origem_Codigo = Texto(q, "CodOrig");
        busca.Destino_Codigo = Texto(q, "CodDes");
        busca.Embarque_Codigo = Texto(q, "CodEmb");
        busca.Desembarque_Codigo = Texto(q, "Desemb");
        busca.Agencia_Codigo = Texto(q, "CodAgExt");
        busca.TipoVeiculo_Id = Precificacao().Linha.TipoVeiculo_Id(Texto(q, "Categ"));
        busca.Funcionario_Id = funcionario;
        TKaDescontoRegra efetivo, limite;
        // Copied into a local because the object returned by Precificacao is a temporary that is
        // gone at the end of this statement, while two searches follow.
        TDescontoRegra regras = Precificacao().Desconto;
        // BP-e tickets run both searches with the two types listed together; the other sources
        // narrow the list to one type per search. That is why Tipos is changed again below only
        // when bpe_ is false.
        busca.Tipos = bpe_ ? "dtEfetivo,dtLimite" : "dtEfetivo";
        regras.BuscarRegra("Efetivo", efetivo, busca);
        if (!bpe_) busca.Tipos = "dtLimite";
        regras.BuscarRegra("Limite", limite, busca);
        // The first match wins: an effective rule, then a limit rule, then the fixed text if the
        // ticket carries a resource discount. With an effective percentage of 0 and a limit of 15,
        // the limit rule's message is printed. A rule counts only when its percentage is above
        // zero.
        if (efetivo.Percentagem > Currency()) Definir(dados_, "Msg", efetivo.MsgPassagem);
        else if (limite.Percentagem > Currency()) Definir(dados_, "Msg", limite.MsgPassagem);
        else if (Numero(q, "DescontoRecurso") > 0) Definir(dados_, "Msg", std::string("TARIFA PROMOCIONAL"));
    }

    // ---- Fiscal-printer and form tickets ----
    void LinhaPassagem(const Query& q) {
        // Opens the packet row and copies the ticket into it; the caller goes on filling the row
        // and must post it. The first list holds columns with the same name on both sides, so a
        // new one has to be added to SqlItens and to kCampos too.
        dados_.Append();
        for (const char* c : {"Id", "Codigo", "Empresa", "Modelo", "Serie", "Bilhete", "Poltrona", "Tarifa", "Seguro",
                              "Pedagio", "Balsa", "DataCaixa", "Adicional", "Descricao", "Embarque", "Desembarque",
                              "Embarque_UF", "UFEmb_Id", "Desembarque_UF", "UFDesemb_Id", "Viagem_Tipo", "Plataforma",
                              "Prefixo", "Linha_Passagem_Codigo", "Linha_Passagem_Descricao", "DescontoRecurso",
                              "DescontoEfetivo", "DescontoLimite", "DescontoAutorizado", "DescontoItem_Id", "ALP_Id",
                              "ExisteComplemento", "Sentido", "Venda_Id", "VendaItem_Id", "Empresa_NomeUsual",
                              "Agencia_Emitente", "Agente_Nome", "Agente_Login", "Cliente_Nome", "Cliente_Documento",
                              "DataRegistro", "HoraRegistro"})
            Copiar(dados_, c, q);
        // Pairs of packet column and query column, in that order, for the names that differ.
        const std::pair<const char*, const char*> nomes[] = {
            {"TaxaEmbarque", "TaxaEmb"}, {"DataVenda", "Venda"}, {"DataSaida", "Saida"}, {"DataViagem", "Viagem"},
            {"Linha_Codigo", "CodLin"}, {"Categoria", "Categ"}, {"TipoBilhete", "TipoBilh"}, {"Situacao", "SitBilh"},
            {"HoraSaida", "HorInic"}, {"HoraViagem", "HorPart"}, {"Origem_Codigo", "CodOrig"},
            {"Destino_Codigo", "CodDes"}, {"Embarque_Codigo", "CodEmb"}, {"Desembarque_Codigo", "Desemb"},
            {"AgenciaEmitente_Codigo", "CodAgExt"}, {"AgenteEmitente_CodigoSAT", "Operador"},
            {"Passageiro_Nome", "NomePass"}, {"Passageiro_NumeroDocto", "NumDoc"}, {"Passageiro_OrgExpDocto", "OrgExp"},
            {"Passageiro_Telefone", "Fone"}, {"DescontoPercentual", "DescontoPercentagem"}};
        for (const auto& [campo, coluna] : nomes) Copiar(dados_, campo, q, coluna);
        // SqlItens reads no intermediation data, so these sources report zero instead of leaving
        // the columns unset.
        Definir(dados_, "IntermediacaoValor", Currency());
        Definir(dados_, "IntermediacaoPercentagem", Currency());
    }

    // Handles printer tickets when ecf is true and form tickets otherwise, one packet row per
    // query row. For each ticket it copies the data, applies either the free or the paid rules,
    // and for a computerised form also produces a layout. The order matters, since the layout uses
    // the labels and tax texts that the rules have just set.
    void FormasOuImpressora(int32_t Venda_Id, bool ecf, boost::json::array& Layout) {
        Query q(&db_);
        q.SetSQL(SqlItens(ecf));
        q.ParamByName("Venda").SetAsInteger(Venda_Id);
        q.Open();
        for (; !q.Eof(); q.Next()) {
            if (!ecf) Log("Inserindo dados no Impresso informatizado...");
            LinhaPassagem(q);
            const bool informatizado = ecf || Numero(q, "Informatizado") != 0;
            Definir(dados_, "Informatizado", informatizado);
            if (!ecf) {
                // Form tickets send these BP-e tax fields explicitly empty and false; for printer
                // tickets they are not written at all.
                Definir(dados_, "BPeTipoCST_Codigo", std::string());
                Definir(dados_, "BPeTipoCST_CodigoParcial", std::string());
                Definir(dados_, "BPeTipoCST_CobrarICMS", false);
            }
            const long double tarifa = Numero(q, "Tarifa");
            const std::string tipo = Texto(q, "TipoBilh");
            // Here the fare alone decides. A ticket with fare 0 is treated as free even when it
            // has a boarding fee, unlike the BP-e loop, which also looks at the fee and the
            // extras.
            if (tarifa <= 0) {
                if (ecf) Log("Tarifa = 0");
                Gratuidade(tipo, false);
            } else {
                Log("Tarifa > 0");
                // Form tickets of types 12 and 15 keep their taxes but get no settlement values,
                // and the labels are emptied so that none reaches their layout. Printer tickets of
                // the same types are settled like the others.
                if (!ecf && (tipo == "12" || tipo == "15"))
                    rotulos_.clear();
                else
                    Acerto(Venda_Id, int32_t(Numero(q, "ALP_Id")), Numero(q, "AlpWeb") != 0, tarifa,
                           Numero(q, "TaxaEmb"), Numero(q, "Seguro"), Numero(q, "Adicional"));
                TributosImpresso(q);
                // A complement takes the place of the rule search. Without one, only printer
                // tickets are searched, so a form ticket then gets no discount message.
                if (Numero(q, "ExisteComplemento") == 1) Complemento(q);
                else if (ecf) MensagemDesconto(q, sessao_.Funcionario_Id);
            }
            // Each computerised form adds one entry to Layout, in row order. Printer tickets and
            // manual forms add none, so an index in Layout is not a packet row number: with a
            // manual form first and a computerised one second, entry 0 belongs to row 1.
            if (!ecf && informatizado) {
                const std::string numero = Texto(q, "FormaNumero");
                Log("Gerando layout de impressão Bilhete Nº " + numero);
                // Stays null if no layout is produced, and is still pushed below, so the entries
                // keep matching the computerised forms one to one.
                boost::json::value layout = nullptr;
                // An installed hook replaces the built-in print service completely. Both routes
                // get the same arguments, so a change to one call has to be made in the other.
                if (const auto gerador = vendasganchos::GeradorLayoutImpressao()) {
                    layout = gerador(Texto(q, "Codigo"), Texto(q, "FormaModelo"), Texto(q, "FormaSerie"),
                                     numero, sessao_.Terminal_Id, rotulos_, textoICMS_, textoOutros_, false);
                } else {
                    // Filled by the service through a reference parameter. It may come back empty,
                    // hence the test before it is converted to JSON.
                    std::unique_ptr<TLayout> l;
                    Impressao().GerarLayoutImpressao_NEW(Texto(q, "Codigo"), Texto(q, "FormaModelo"),
                                                         Texto(q, "FormaSerie"), numero, sessao_.Terminal_Id, l,
                                                         rotulos_, textoICMS_, textoOutros_, false);
                    if (l) layout = platform::rpc::TransferToJson(*l);
                }
                // Title in the form "model-series|number": model 1, series A and number 45 give
                // "1-A|45".
                Definir(dados_, "TituloImpressao",
                        Texto(q, "FormaModelo") + "-" + Texto(q, "FormaSerie") + "|" + numero);
                // Moved, not copied, so the local value must not be read after this point.
                Layout.push_back(std::move(layout));
            }
            dados_.Post();
        }
    }

    // The sales print service on this connection, for a form's layout: the layout engine
    // reads the events and persons modules, the travel-date rule and the agency clock.
    TServicoImpressao Impressao() {
        // Created on the first layout and kept in a member, because the print service receives a
        // bare pointer to it and does not keep it alive by itself.
        if (!pessoa_) pessoa_ = platform::rpc::ServerModule::Create<TSMPessoa>();
        TServicoImpressao::TPassos passos;
        // The callbacks hold "this", so the returned service must not outlive this object. The
        // caller above uses it within a single statement.
        passos.VendaPorDataViagemVigencia = [this](platform::TDateTime d) {
            return TServicoVerificacoes(db_, *VelumarServidor->ConexaoMysqlLeitura()).VendaPorDataViagemVigencia(d);
        };
        // Agency time and agency Id both come from the recording support service, which is built
        // anew for each call.
        passos.DataHoraSeccionamento = [this](int32_t a) { return Reserva().DataHoraSeccionamento(a); };
        passos.SeccionamentoId = [this](const std::string& c) { return Reserva().SeccionamentoId(c); };
        return TServicoImpressao(db_, *VelumarServidor->ConexaoMysqlLeitura(),
                                 {pessoa_.get()}, std::move(passos));
    }
    // Passes the session's connection functions themselves, not their results, so it is the
    // service that calls them to obtain a connection.
    TServicoApoioGravacao Reserva() {
        return TServicoApoioGravacao(conexoessessao::Gravacao, conexoessessao::Leitura);
    }

    // ---- BP-e tickets ----
    void BPe(int32_t Venda_Id) {
        // Must be set before the first row, because MensagemDesconto reads it to choose how the
        // discount types are searched.
        bpe_ = true;
        rotulos_.clear();
        // The complements of every BP-e ticket of the sale, read at once.
        Query c(&db_);
        // Fields(0) below relies on MSGPA50_Id staying the first column. Rows come in Id order and
        // a later one overwrites an earlier one in the map, so a ticket with several complements
        // ends up with the one of highest Id.
        c.SetSQL("SELECT C.MSGPA50_Id, C.Desconto_Id, C.TarifaReal, C.TarifaPromocional, C.DescontoValor, C.TarifaTipo, "
                 "C.DescontoMsgPassagem FROM DaROD.MSGPA50Complemento C JOIN VendaItemBPe I ON I.MSGPA50_Id = "
                 "C.MSGPA50_Id WHERE I.Venda_Id = :Venda ORDER BY C.Id");
        c.ParamByName("Venda").SetAsInteger(Venda_Id);
        c.Open();
        // Complement values by ticket Id and then by column name. They are kept as Variants so
        // that a NULL reaches the packet as NULL and not as 0 or empty text.
        std::map<int32_t, std::map<std::string, Variant>> comp;
        for (; !c.Eof(); c.Next()) {
            auto& v = comp[c.Fields(0).AsInteger()];
            for (const char* n : {"Desconto_Id", "TarifaReal", "TarifaPromocional", "DescontoValor", "TarifaTipo",
                                  "DescontoMsgPassagem"})
                v[n] = c.FieldByName(n).Value();
        }
        // Settings and rates that do not depend on the ticket are read once here, ahead of the row
        // loop.
        const bool catraca = ParametroGlobal().AsBoolean("HabilitarCodigoBarraCatracaCuritiba");
        const double outros = OutrosTributosBPe();
        // Rate by origin code, so that a return sale with four tickets between two places runs two
        // rate queries and not four.
        std::map<std::string, double> icmsPorOrigem;
        std::unique_ptr<TServicoImpressao> catracaSrv;
        auto pessoa = platform::rpc::ServerModule::Create<TSMPessoa>();

        Query q(&db_);
        // The loop reads the result by column name, so the procedure has to return the names in
        // kColunasBPe, those on the right of the pairs below, and the ones MensagemDesconto uses.
        q.SetSQL("CALL Proc_ConsVendaBPe2(:Venda);");
        q.ParamByName("Venda").SetAsString(std::to_string(Venda_Id));
        q.Open();
        for (; !q.Eof(); q.Next()) {
            dados_.Append();
            for (const char* n : kColunasBPe) Copiar(dados_, n, q);
            // Packet column first, procedure column second. Note that the issuing-body column of
            // the passenger document is filled from Passageiro_TipoDocto.
            const std::pair<const char*, const char*> nomes[] = {
                {"DataVenda", "Venda"}, {"Categoria", "Categ"}, {"Origem_Codigo", "CodOrig"},
                {"Destino_Codigo", "CodDes"}, {"TaxaEmbarque", "TaxaEmb"}, {"TipoBilhete", "TipoBilh"},
                {"Situacao", "SitBilh"}, {"Passageiro_NumeroDocto", "Passageiro_NumDocto"},
                {"Passageiro_OrgExpDocto", "Passageiro_TipoDocto"}};
            for (const auto& [campo, coluna] : nomes) Copiar(dados_, campo, q, coluna);
            // The street number arrives as text but the packet column is an integer: " 123 "
            // becomes 123, and something like "S/N" becomes 0.
            const std::string numero = platform::Trim(Texto(q, "AgenciaEmitente_EnderecoNumero"));
            Definir(dados_, "AgenciaEmitente_EnderecoNumero", int64_t(platform::StrToIntDef(numero, 0)));
            // The null test comes first so that AsInteger is not called on NULL. A NULL, or a
            // value other than 1, is sent as false.
            for (const char* n : {"BPeTipoCST_CobrarICMS", "IsentarCobrancaImpostos", "IsentarGeral"})
                Definir(dados_, n, !q.FieldByName(n).IsNull() && q.FieldByName(n).AsInteger() == 1);
            // For BP-e the registration date and time are the moment of printing, whereas the
            // other sources copy those of the sale. One reading of the clock serves both fields,
            // so they cannot fall on different sides of midnight.
            const platform::TDateTime agora = platform::Now();
            Definir(dados_, "DataRegistro", platform::DateOf(agora));
            Definir(dados_, "HoraRegistro", platform::TimeOf(agora));

            const int32_t id = q.FieldByName("Id").AsInteger();
            const std::string tipo = Texto(q, "TipoBilh");
            const long double tarifa = Numero(q, "Tarifa");
            // For these types the charged fare is also the real fare, which the tax base below
            // needs. For type 02 a complement can still replace it further down; for 03 and 12 it
            // stands.
            if (IsOneOfIgnoreCase(tipo, {"03", "12", "02"})) Definir(dados_, "TarifaReal", q.FieldByName("Tarifa").AsCurrency());

            // The turnstile number: the ticket's own, else the lowest free one, taken
            // under the sales print's row lock so that no two tickets share it.
            int64_t sequencial = 0;
            // Only with the parameter on, and only for this boarding code, is a number taken;
            // other tickets send 0. The code is compared as it comes, without padding.
            if (catraca && platform::SameText(Texto(q, "CodEmb"), "0209")) {
                // Made for the first ticket that needs it and reused for the rest. It gets this
                // connection for both roles and no companions or callbacks, unlike the service
                // built in Impressao.
                if (!catracaSrv)
                    catracaSrv = std::make_unique<TServicoImpressao>(db_, db_, TServicoImpressao::TCompanheiros{},
                                                                     TServicoImpressao::TPassos{});
                sequencial = catracaSrv->NumeroTicketEmbarqueEstoque(id);
            }
            Definir(dados_, "Sequencial", sequencial);

            // Padded before it serves as key, so "209" and "0209" share one cached rate. BP-e
            // tickets take the rate from the origin, while the other sources take it from the
            // boarding code.
            const std::string origem = PadZeros(Texto(q, "CodOrig"), 4);
            auto icmsIt = icmsPorOrigem.find(origem);
            // Looked up first and inserted only when absent, because passing AliquotaICMS straight
            // to emplace would run its query for every ticket.
            if (icmsIt == icmsPorOrigem.end()) icmsIt = icmsPorOrigem.emplace(origem, AliquotaICMS(origem)).first;
            const double icms = icmsIt->second;

            const auto ci = comp.find(id);
            // Both conditions are needed: the ticket must say it has a complement and the row must
            // have been read. The second keeps ci from being dereferenced at the end of the map.
            const bool existe = Numero(q, "ExisteComplemento") == 1 && ci != comp.end();
            const int32_t alp = int32_t(Numero(q, "ALP_Id"));
            // Types 03 and 12 are settled on the fare whatever its value, and skip the complement,
            // the gratuity label and the discount message.
            if (IsOneOfIgnoreCase(tipo, {"03", "12"})) {
                Definir(dados_, "TarifaReal", q.FieldByName("Tarifa").AsCurrency());
                Acerto(Venda_Id, alp, AlpWeb(alp), tarifa, Numero(q, "TaxaEmb"), Numero(q, "Seguro"),
                       Numero(q, "Adicional"));
            } else {
                if (existe) {
                    const auto& v = ci->second;
                    // at() finds every name because the reading loop above stores all of them for
                    // each ticket. A column added here must be added to that loop and its SELECT
                    // as well, or at() throws.
                    for (const char* n : {"Desconto_Id", "TarifaReal", "TarifaPromocional", "DescontoValor", "TarifaTipo"})
                        dados_.FieldByName(n).SetValue(v.at(n));
                    Definir(dados_, "Msg", std::string());
                    const Variant& tipoTarifa = v.at("TarifaTipo");
                    if (!tipoTarifa.IsNull() && platform::SameText(tipoTarifa.AsString(), "Líquida"))
                        dados_.FieldByName("Msg").SetValue(v.at("DescontoMsgPassagem"));
                }
                // Runs after the complement so that a courtesy's authorisation Id replaces the
                // complement's Desconto_Id. It takes both a courtesy type and a non-zero Id to do
                // so.
                if (!Texto(q, "TipoCortesia").empty() && Numero(q, "CortesiaAutorizacaopassagem_Id") != 0)
                    Copiar(dados_, "Desconto_Id", q, "CortesiaAutorizacaopassagem_Id");
                if (tarifa <= 0) {
                    // A ticket without a fare counts as free only if it has no boarding fee and no
                    // extras either. With fare 0 and a fee of 5.00, neither the label nor the
                    // settlement columns are written.
                    if (Numero(q, "TaxaEmb") == 0 && Numero(q, "Adicional") == 0) {
                        Log("Tarifa = 0");
                        Gratuidade(tipo, true);
                    }
                } else {
                    Acerto(Venda_Id, alp, AlpWeb(alp), tarifa, Numero(q, "TaxaEmb"), Numero(q, "Seguro"),
                           Numero(q, "Adicional"));
                    // The discount search uses the employee behind the ticket's operator code,
                    // while printer tickets use the employee of the current session.
                    if (!existe) MensagemDesconto(q, pessoa->Funcionario_Id(Texto(q, "Operador")));
                }
            }
            // Read back from the packet, so it has to stay after the branches that may write
            // TarifaReal. With a real fare of 100.00, discounts of 20.00 and a rate of 12%, the
            // base is 80.00 and the ICMS 9.60. BP-e tickets get their tax columns filled even when
            // they are free.
            const long double base = NumeroPacote(dados_, "TarifaReal") - Numero(q, "Descontos");
            Definir(dados_, "ICMS", icms);
            Definir(dados_, "ICMSVlr", double(RoundTo(base / 100.0L * icms, -2)));
            Definir(dados_, "Outros", outros);
            Definir(dados_, "OutrosVlr", double(RoundTo(base / 100.0L * outros, -2)));
            dados_.Post();
        }
    }
    // Returns the outgoing ICMS rate of the state where the place lies, or 0 when the code is not
    // found, has no state or has a NULL rate. The code must already be padded, since it is matched
    // exactly.
    double AliquotaICMS(const std::string& origem) {
        Log("*** ICMS Agencia " + origem);
        Query q(&db_);
        q.SetSQL("SELECT Uf.ICMSSaida FROM Seccionamento JOIN Localidade ON Localidade.Id = Seccionamento.Localidade_Id "
                 "JOIN Uf ON Uf.Id = Localidade.Uf_Id WHERE Seccionamento.Codigo = :Codigo LIMIT 1");
        q.ParamByName("Codigo").SetAsString(origem);
        q.Open();
        const double taxa = q.Eof() || q.Fields(0).IsNull() ? 0.0 : q.Fields(0).AsFloat();
        Log("*** ICMS: " + platform::FloatToStr(taxa));
        return taxa;
    }
    // Reads the parameter straight from its table, unlike OutrosTributos, which asks the tariff
    // module. A missing or NULL parameter leaves the default amount, so the rate is 0.
    double OutrosTributosBPe() {
        Log("*** Outros tributos");
        Query q(&db_);
        q.SetSQL("SELECT Valor FROM Parametro WHERE Nome = 'OutrosTributos' LIMIT 1");
        q.Open();
        Currency valor;
        if (!q.Eof() && !q.Fields(0).IsNull()) platform::TryStrToCurr(platform::Trim(q.Fields(0).AsString()), valor);
        const double taxa = valor.ToDouble();
        Log("*** Outros tributos: " + platform::FloatToStr(taxa));
        return taxa;
    }
    // Whether the ALP was paid on the web (a debug line only), asked once per ALP.
    bool AlpWeb(int32_t alp) {
        // Numero turns a missing ALP into 0, so this ends the search for tickets without one, with
        // neither a query nor a cache entry.
        if (alp == 0) return false;
        auto i = alpWeb_.find(alp);
        if (i != alpWeb_.end()) return i->second;
        Query q(&db_);
        q.SetSQL("SELECT 1 FROM AlpTransacaoWEB WHERE ALP_Id = :Alp LIMIT 1");
        q.ParamByName("Alp").SetAsInteger(alp);
        q.Open();
        // Stores the answer and returns it in one step. A negative answer is stored too, so an ALP
        // without a web transaction is not queried again.
        return alpWeb_[alp] = !q.Eof();
    }

    // Borrowed from the caller, as is the session; neither is closed or freed here.
    platform::Connection& db_;
    const TSessao& sessao_;
    MemTable dados_;
    // Labels added by Gratuidade. The first one is printed as the payment type, and the whole list
    // goes to the layout generator.
    std::vector<std::string> rotulos_;
    // Rewritten for every printer and form ticket: TributosImpresso fills them for a paid one and
    // Gratuidade empties them for a free one.
    std::string textoICMS_, textoOutros_;
    bool bpe_ = false;
    std::optional<double> outros_;
    std::map<int32_t, bool> alpWeb_;
    // The deleter is a function pointer supplied by Create along with the module. Until then both
    // are null, which is harmless, as an empty unique_ptr does not call its deleter.
    std::unique_ptr<TSMPessoa, void (*)(platform::rpc::ServerModule*)> pessoa_{nullptr, nullptr};
};

}  // namespace

// Entry point of the print data. Layout is an output: it is emptied first, so entries from an
// earlier call cannot mix with those of this sale.
Variant TServicoWebCheckin::DadosImpressao(int32_t Venda_Id, boost::json::array& Layout) {
    Layout = boost::json::array();
    // A new builder for each call, on the recording connection, so rows, labels and cached rates
    // are not carried from one sale to the next.
    TImpressaoWebCheckin impressao(gravacao_, sessao_);
    return impressao.Executar(Venda_Id, Layout);
}
