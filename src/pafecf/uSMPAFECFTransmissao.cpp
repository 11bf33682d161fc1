// uSMPAFECF (Bloco X transmission): one pending Redução Z becomes its signed Bloco X file,
// saved in the instance folder and sent to the tax authority's web service; the row turns
// sent only with the receipt the service gave (see uSMPAFECF.h).
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "base/KaUtils.h"
#include "fiscal/KaBlocoX.h"
#include "host/uConfigLocal.h"
#include "host/uContextoChamada.h"
#include "host/uLogArquivo.h"
#include "host/uParametro.h"
#include "pafecf/uPAFECFComum.h"
#include "pafecf/uSMPAFECF.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/db/EscritasVistas.h"
#include "platform/db/NamedLock.h"
#include "platform/db/Query.h"
#include "platform/rpc/Module.h"

using namespace pafecf;

namespace {

// Long enough for the other session's exchange (its time-out is a minute) to finish.
constexpr int kEsperaTransmissaoSegundos = 120;

struct TotalizadorUF {
    const char* Sigla;
    const char* Codigo;
};
// The ICMS totaliser under which a state's boardings are reported.
constexpr TotalizadorUF kTotalizadores[] = {
    {"AC", "13T1700"}, {"AM", "14T1700"}, {"DF", "08T1700"}, {"ES", "10T1200"}, {"GO", "07T1700"},
    {"MG", "09T1200"}, {"MS", "05T1700"}, {"MT", "06T1200"}, {"PR", "03T1200"}, {"RO", "12T1750"},
    {"RR", "15T1700"}, {"RS", "01T1200"}, {"SC", "02T1200"}, {"SP", "04T1200"},
};

// A new file per attempt: the name is taken by creating the file (exclusively, so two
// sessions of the same second never share it); a taken one gets a suffix.
std::string NovoArquivo(const std::string& nome) {
    for (int n = 1; n < 1000; ++n) {
        const std::string arquivo = nome + (n == 1 ? "" : "_" + std::to_string(n)) + ".xml";
        if (FILE* f = std::fopen(arquivo.c_str(), "wx")) {
            std::fclose(f);
            return arquivo;
        }
        if (errno != EEXIST) break;
    }
    throw platform::Exception("Não foi possível criar o arquivo da Redução Z em " + nome);
}

int32_t PendentesDoECF(platform::Connection* c, int32_t ecfItem) {
    platform::Query q(c);
    q.SetSQL(std::string("SELECT COUNT(*) FROM VRK.BlocoX WHERE BlocoX.ECFItem_Id = :ECFItem_Id AND ") +
             kBlocoXPendente);
    q.ParamByName("ECFItem_Id").SetAsInteger(ecfItem);
    q.Open();
    return q.Fields(0).AsInteger();
}

TKaBlocoX_Produto& NovoProduto(TKaBlocoX_Totalizador& t, const char* codigo, const char* descricao, double valor) {
    TKaBlocoX_Produto& p = t.Produtos.Add();
    p.Codigo.Tipo = tpcProprio;
    p.Codigo.CodigoProprio = codigo;
    p.Codigo.CodigoGTIN = p.Codigo.CodigoCEST = p.Codigo.CodigoNCMSH = "0";
    p.Descricao = descricao;
    p.Quantidade = 1;
    p.Unidade = "UN";
    p.ValorUnitario = p.ValorTotalLiquido = valor;
    return p;
}

std::string MensagemPendenciasBlocoX(int32_t n) {
    std::string m = "HÁ " + std::to_string(n) +
                    " ARQUIVO(S) COM INFORMAÇÕES DA REDUÇÃO Z DO PAF-ECF PENDENTES DE TRANSMISSÃO AO FISCO.\r\n"
                    "O CONTRIBUINTE PODE TRANSMITIR OS ARQUIVOS PELO MENU FISCAL POR MEIO DO COMANDO 'TRANSMITIR "
                    "ARQUIVOS COM INFORMAÇÕES DA REDUÇÃO Z DO PAF-ECF'";
    if (n >= 5 && n <= 8) m += "\r\nVERIFIQUE COM O FORNECEDOR DO PROGRAMA A SOLUÇÃO DA PENDÊNCIA.";
    if (n >= 9)
        m += "\r\nA PARTIR DA 10ª TRANSMISSÃO PENDENTE, O SEU PROGRAMA SERÁ BLOQUEADO E SOMENTE SERÁ LIBERADO APÓS "
             "TODAS AS TRANSMISSÕES SEREM REALIZADAS.\r\nVERIFIQUE URGENTEMENTE COM O FORNECEDOR DO PROGRAMA A "
             "SOLUÇÃO DA PENDÊNCIA.";
    return m;
}

void PreencherTotalizadoresBlocoX(TKaBlocoX_ReducaoZ& rz, platform::Query& itens) {
    rz.TotalizadoresParciais.Clear();
    // One totaliser per fare and up to three fees per coupon in the exempt one.
    rz.TotalizadoresParciais.Reserve(itens.RecordCount() + 1);
    // A state outside the table keeps the code found last.
    std::string codigo;
    for (itens.First(); !itens.Eof(); itens.Next()) {
        const double tarifa = itens.FieldByName("Tarifa").AsFloat();
        const std::string uf = itens.FieldByName("Sigla").AsString();
        if (tarifa <= 0 || uf.empty()) continue;
        for (const auto& t : kTotalizadores)
            if (uf == t.Sigla) codigo = t.Codigo;
        TKaBlocoX_Totalizador& t = rz.TotalizadoresParciais.Add();
        t.Identificacao = codigo;
        t.Valor = tarifa;
        NovoProduto(t, "123", "TARIFA", tarifa);
    }
    TKaBlocoX_Totalizador& isento = rz.TotalizadoresParciais.Add();
    isento.Identificacao = "I1";
    isento.Produtos.Reserve(3 * itens.RecordCount());
    for (itens.First(); !itens.Eof(); itens.Next()) {
        // Ferry crossings make no product of their own.
        const struct {
            const char* Campo;
            const char* Codigo;
            const char* Descricao;
        } taxas[] = {{"TaxaEmb", "124", "TAXA EMB."}, {"Seguro", "125", "Seguro"}, {"Pedagio", "126", "PEDÁGIO"}};
        for (const auto& tx : taxas) {
            const double v = itens.FieldByName(tx.Campo).AsFloat();
            if (v > 0) NovoProduto(isento, tx.Codigo, tx.Descricao, v);
        }
    }
}

}  // namespace

std::string TSMPAFECF::GerarEEnviarAoFiscoReducaoZ_BlocoXLocal(const std::string& /*ANumeroSerieECF*/,
                                                               int32_t /*APDV*/, int32_t AId) {
    // Another agency's day is never sent to the tax service under this session.
    VerificarBlocoXDoPrincipal(ConexaoLocal(ContextoDe(*this)), AId);
    // One transmission of a row at a time, on the session's connection: a second one waits
    // for the first and then finds the row sent.
    platform::NamedLock trava(*Gravacao(), "velumar_blocox_" + std::to_string(AId), kEsperaTransmissaoSegundos,
                              "Outra sessão está transmitindo esta Redução Z; tente novamente.");
    platform::Connection* c = ConexaoLocal(ContextoDe(*this));
    platform::Query linha(c);
    linha.SetSQL(std::string("SELECT BlocoX.Id AS BlocoX_Id, BlocoX.ECFItem_Id, BlocoX.PAFECF_Versao, "
                             "BlocoX.PAFECF_NumeroCredenciamento, BlocoX.PAFECF_NomeComercial, "
                             "BlocoX.PAFECF_NomeEmpresaDesenvolvedor, BlocoX.PAFECF_CNPJDesenvolvedor, ECFItem.Serial, "
                             "ECFItem.TipoECF, ECFItem.MarcaECF, ECFItem.ModeloECF, ECFItem.VersaoSB, "
                             "ECFItem.NumeroOrdemUsuarioECF, ECFItemReducaoZ.DataEmissao, "
                             "ECFItemReducaoZ.DataMovimento, ECFItemReducaoZ.CRZ, ECFItemReducaoZ.COO, "
                             "ECFItemReducaoZ.CRO, ECFItemReducaoZ.VendaBrutaDiaria, "
                             "ECFItemReducaoZ.TotalizadorParcial FROM VRK.BlocoX "
                             "LEFT JOIN ECFItem ON ECFItem.Id = BlocoX.ECFItem_Id "
                             "LEFT JOIN ECFItemReducaoZ ON ECFItemReducaoZ.Id = BlocoX.ECFItemReducaoZ_Id "
                             "WHERE BlocoX.Id = :Id AND ") +
                 kBlocoXPendente);
    linha.ParamByName("Id").SetAsInteger(AId);
    platform::escritas::Verificado(platform::rpc::rule::State);  // only a pending row is sent
    linha.Open();
    if (linha.IsEmpty()) return {};
    auto campo = [&](const char* nome) { return linha.FieldByName(nome).AsString(); };

    // The password is the settings' alone: it is never written to a row or a log.
    const std::string senha = ContextoDe(*this).Parametros().AsString("SenhaCertificadoOstrevan");

    TKaBlocoX bx;
    auto& cfg = bx.Configuracoes;
    cfg.VersaoER = erv0205;
    cfg.Certificados.ArquivoPFX = ExeFolder() + "ostrevan.pfx";
    cfg.Certificados.Senha = senha;
    cfg.WebServices.Ambiente = ConfigLocal().GetBlocoXHomologacao() ? taHomologacao : taProducao;
    cfg.WebServices.URLProducao = Configuracao(ContextoDe(*this), "BlocoXURLProducao");
    cfg.WebServices.URLHomologacao = Configuracao(ContextoDe(*this), "BlocoXURLHomologacao");
    cfg.Arquivos.PastaLog = ExeFolder();

    bx.Estabelecimento.Ie = Configuracao(ContextoDe(*this), "BlocoXEstabelecimentoIE_New");
    bx.Estabelecimento.Cnpj = Configuracao(ContextoDe(*this), "BlocoXEstabelecimentoCNPJ_New");

    bx.PafECF.Versao = campo("PAFECF_Versao");
    bx.PafECF.NumeroCredenciamento = campo("PAFECF_NumeroCredenciamento");
    bx.PafECF.NomeComercial = campo("PAFECF_NomeComercial");
    bx.PafECF.NomeEmpresarialDesenvolvedor = campo("PAFECF_NomeEmpresaDesenvolvedor");
    bx.PafECF.CnpjDesenvolvedor = campo("PAFECF_CNPJDesenvolvedor");

    bx.ECF.NumeroCredenciamento = campo("PAFECF_NumeroCredenciamento");
    bx.ECF.NumeroFabricacao = campo("Serial");
    bx.ECF.Tipo = campo("TipoECF");
    bx.ECF.Marca = campo("MarcaECF");
    bx.ECF.Modelo = campo("ModeloECF");
    bx.ECF.Versao = campo("VersaoSB");
    bx.ECF.Caixa = campo("NumeroOrdemUsuarioECF");

    auto& rz = bx.ReducoesZ;
    const platform::TDateTime movimento = linha.FieldByName("DataMovimento").AsDateTime();
    rz.DataReferencia = linha.FieldByName("DataEmissao").AsDateTime();
    rz.DataHoraEmissaoReducaoZ = movimento;
    rz.CRZ = Contador(campo("CRZ"));
    rz.COO = Contador(campo("COO"));
    rz.CRO = Contador(campo("CRO"));
    rz.VendaBrutaDiaria = linha.FieldByName("VendaBrutaDiaria").AsLargeInt();
    rz.GT = linha.FieldByName("TotalizadorParcial").AsLargeInt();
    const int32_t ecfItem = linha.FieldByName("ECFItem_Id").AsInteger();
    const int32_t id = linha.FieldByName("BlocoX_Id").AsInteger();
    linha.Close();

    platform::Query itens(c);
    itens.SetSQL(SqlItensBlocoX());
    itens.ParamByName("ECFItem_Id").SetAsInteger(ecfItem);
    itens.ParamByName("Data").SetAsDate(platform::DateOf(movimento));
    itens.Open();
    PreencherTotalizadoresBlocoX(rz, itens);
    itens.Close();

    const std::string pasta = ExeFolder() + "Redução Z";
    std::filesystem::create_directories(pasta);
    const std::string arquivoRZ =
        NovoArquivo(pasta + "/reducaoz_" + platform::FormatDateTime("ddmmyyyy_hhnnss", platform::Now()));
    rz.SaveToFile(arquivoRZ, true);
    // Every attempt leaves its file: they count under the files' size cap, oldest first.
    logarquivo::Contar(arquivoRZ);
    cfg.Arquivos.Salvar = true;
    cfg.Arquivos.PathSalvar = ExeFolder() + "Recibos dos Arquivos com Informações da Redução Z do PAF-ECF";

    auto& transmitir = bx.WebServices.TransmitirArquivoBlocoX;
    transmitir.SetXML(rz.XMLAssinado());
    const bool executado = transmitir.Executar();
    // The component's saved messages and receipts count under the files' size cap.
    logarquivo::Contar(cfg.Arquivos.PathSalvar);
    logarquivo::Contar(cfg.Arquivos.PastaLog + "logReducaoZ.txt");
    // Sent only with a receipt: a reply that says nothing leaves the day pending.
    if (executado && !transmitir.Recibo.empty() && BlocoXEnviadoLocal(id, transmitir.Recibo))
        return "Arquivo com Informações da Redução Z do PAF-ECF transmitido com sucesso.";
    return MensagemPendenciasBlocoX(PendentesDoECF(c, ecfItem));
}
