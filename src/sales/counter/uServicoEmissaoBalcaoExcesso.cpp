// uServicoEmissaoBalcaoExcesso: the excess-baggage ticket a passenger pays at the counter
// (see uServicoEmissaoBalcao.h). It copies the trip of the passenger's ticket, is printed on a
// form of its own, enters the open sale and is tied to the passenger's ticket in
// ExcessoBagagem. The three published versions share one writer and differ in where a
// voucher's company comes from, what goes back to the client and whether the sale is
// confirmed here.
#include "sales/counter/uServicoEmissaoBalcao.h"

#include "base/KaUtils.h"
#include "host/uDadosReferencia.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/Query.h"
#include "platform/db/Transaction.h"
#include "stock/uEstoqueComum.h"
#include "stock/uSMImpressos.h"

using estoque::TTipoFormulario;

namespace {

// Put in front by the outer catch of EmitirExcesso, so all three versions report failures under
// the same number; a message wrapped by an inner catch then carries both prefixes.
constexpr const char* kErroExcesso = "1250 ConfirmarExcessoBagagem - ";
constexpr const char* kMsgSemEmitenteVoucher =
    "\r\rA configuração da empresa emitente do voucher ainda\rnão foi feita para esta agência.\r\r"
    "Informe o comercial sobre este problema!";

// The company of the agency's voucher issuer (Seccionamento.Pessoa_Id_Emitente).
std::string EmpresaEmitenteVoucher(platform::Connection& c, const std::string& agencia) {
    // Raises when the agency has no issuer or the company code is blank, rather than letting a
    // voucher ticket be written without a company. It is called before the first INSERT of the
    // issue. The lowest Seccionamento.Id wins if the join gives several rows.
    platform::Query q(&c);
    q.SetSQL("SELECT PessoaEmpresa.Codigo FROM Seccionamento JOIN PessoaEmpresa ON PessoaEmpresa.Pessoa_Id = "
             "Seccionamento.Pessoa_Id_Emitente WHERE Seccionamento.Codigo = :Agencia ORDER BY Seccionamento.Id LIMIT 1");
    q.ParamByName("Agencia").SetAsString(agencia);
    q.Open();
    // Eof is tested first because without a row there is no field to read. Trim serves only the
    // test; the code is returned as stored.
    if (q.Eof() || platform::Trim(q.Fields(0).AsString()).empty()) throw platform::Exception(kMsgSemEmitenteVoucher);
    return q.Fields(0).AsString();
}

// The fiscal printer of the agency's point of sale with that serial; 0 when none.
int32_t ImpressoraECF(platform::Connection& c, const std::string& serial, int32_t pdv, const std::string& agencia) {
    // Serial, point of sale and agency must all match. The 0 is not raised as an error: the caller
    // logs it and passes it on to its UPDATE.
    platform::Query q(&c);
    q.SetSQL("SELECT ECFItem.Id FROM ECFItem JOIN ECF ON ECF.Id = ECFItem.ECF_Id JOIN Seccionamento ON "
             "Seccionamento.Id = ECF.Seccionamento_Id WHERE ECFItem.Serial = :Serial AND ECFItem.PDV = :PDV AND "
             "Seccionamento.Codigo = :Agencia ORDER BY ECFItem.Id LIMIT 1");
    q.ParamByName("Serial").SetAsString(serial);
    q.ParamByName("PDV").SetAsInteger(pdv);
    q.ParamByName("Agencia").SetAsString(agencia);
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

}  // namespace

// The writer behind the three versions. After the checks, one transaction finds the passenger's
// ticket, inserts the copy, ties the two, records the sale item by form type and writes the
// history; then, where it applies, it updates the printer, closes the sale and builds the layout.
// The INSERT comes early because the link, the complement and most sale items need its id. It
// returns true or raises; false never comes back.
bool TServicoEmissaoBalcao::EmitirExcesso(const TVersaoExcesso& v, TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                          std::string& Layout, std::string& Impressora, std::string& LPP, int32_t& Altura, int32_t& Largura,
                                          TSessao& Sessao, bool pObserver, const std::string& pECF, int32_t pVenda_Id) {
    // Empty texts tell the caller there is nothing to print, as for an ECF form. Altura and
    // Largura are not reset and keep the caller's values then.
    Layout.clear();
    Impressora.clear();
    LPP.clear();
    // The type follows from the form's model and steers the voucher company, the sale item, the
    // printer update and the layout below.
    const TTipoFormulario tipo = estoque::TipoFormulario(Impresso.Modelo_Codigo, false);
    // The lambda below names its parameter c as well, so inside it every statement runs on the
    // connection RetryTransaction passes in.
    platform::Connection& c = gravacao_;
    try {
        // The ticket is written in the session's and its operators' names into the
        // session's sale: all must be the principal's before anything is written.
        VerificarPrincipalSessao(Sessao);
        VerificarPrincipalSeccionamentoCodigo(Sessao.Seccionamento_Codigo);
        // Passagem.Operador and Passagem.OpConfir come with the call and are stored on the ticket,
        // so they are checked along with the session's operator.
        estoque::VerificarOperadoresDoPrincipal(Sessao.Funcionario_CodigoSAT, Passagem.Operador, Passagem.OpConfir);
        // The sale id also comes with the call, and versions 1 and 2 go on to close that sale.
        VerificarVendaDoPrincipal(c, pVenda_Id);
        // The body may run more than once, so what it builds lives in locals and the outs are
        // assigned anew on each attempt. Anything added here has to bear repeating; the two log
        // lines, for one, would appear again.
        platform::RetryTransaction(c, "ConfirmarExcessoBagagem", [&](platform::Connection& c) {
            platform::Query q(&c);
            // Looks the ticket up by its form identity; the company code is compared with the
            // column Codigo, not with Empresa.
            q.SetSQL("SELECT Id FROM DaRod.MSGPA50 WHERE Codigo = :Passagem_Empresa AND Modelo = :Passagem_Modelo AND "
                     "Serie = :Passagem_Serie AND Bilhete = :Passagem_Bilhete ORDER BY Id LIMIT 1");
            q.ParamByName("Passagem_Empresa").SetAsString(Passagem.Empresa);
            q.ParamByName("Passagem_Modelo").SetAsString(Passagem.Modelo);
            q.ParamByName("Passagem_Serie").SetAsString(Passagem.Serie);
            q.ParamByName("Passagem_Bilhete").SetAsString(Passagem.Bilhete);
            q.Open();
            // Without the passenger's ticket there is no trip to copy: an excess ticket of
            // nobody's trip would only be found by its own number.
            if (q.Eof()) throw platform::Exception("Passagem do passageiro não encontrada.");
            const int32_t bilhete_Id = q.Fields(0).AsInteger();

            // Goes to the ticket row and to the form outs. Only a voucher replaces the form's
            // company: version 1 asks Empresa_CodigoVoucher, the later ones the agency's issuer,
            // which raises if none is set.
            std::string codigo = Impresso.Empresa_Codigo;
            if (tipo == TTipoFormulario::Voucher)
                codigo = v.Numero == 1 ? dadosreferencia::Empresa_CodigoVoucher(c, Sessao.Seccionamento_Codigo)
                                       : EmpresaEmitenteVoucher(c, Sessao.Seccionamento_Codigo);
            std::string modelo = Impresso.Modelo_Codigo, serie = Impresso.Serie_Codigo;
            const std::string numero = std::to_string(Impresso.Bilhete_Numero);
            // A trailing space would survive the LPAD of the INSERT and shift the padded value:
            // 'AB ' becomes 7 spaces, AB and a space, while 'AB' becomes 8 spaces and AB. Version
            // 1 passes the codes as received.
            if (v.Numero >= 2) {
                modelo = platform::Trim(modelo);
                serie = platform::Trim(serie);
            }
            // Empresa stands for all four pointers: a version that sets it must set the other
            // three too. The number goes back unpadded, 1234, while the row stores 0000001234.
            if (v.Empresa) {
                *v.Empresa = codigo;
                *v.Modelo = modelo;
                *v.Serie = serie;
                *v.Bilhete = platform::Trim(numero);
            }

            int32_t novo = 0;
            try {
                // Columns and SELECT list pair by position, so change both together. Trip and
                // passenger come from the existing row; form, operators, agency, fare and the
                // sale's date and time are new. Seguro, TaxaEmb, Pedagio, Balsa and ExcBag are 0,
                // leaving Tarifa as the only amount filled in. An OrgExp outside the five listed,
                // or null, becomes 'OUTROS'.
                q.SetSQL(
                    "INSERT INTO darod.msgpa50 (Codigo, Empresa, Modelo, Serie, Bilhete, Venda, Hora, CodAgExt, Tarifa, "
                    "CodOAg, Operador, OperConf, NumRMD, Agencia, CodLin, Linha, Sentido, Categ, Saida, HorInic, Viagem, "
                    "HorPart, CodOrig, CodDes, CodEmb, Desemb, NomePass, NumDoc, Fone, TipLin, Class, TipoSI, OrgExp, "
                    "TipoBilh, SitBilh, TipVenda, Seguro, TaxaEmb, Pedagio, Balsa, ExcBag) "
                    "SELECT :Codigo, Empresa, LPAD(:Modelo, 10, ' '), LPAD(:Serie, 5, ' '), LPAD(:Bilhete, 10, '0'), "
                    "CURRENT_DATE, CURRENT_TIME, :CodAgExt, :Tarifa, :CodOAg, :Operador, :OperConf, :NumRMD, :Agencia, "
                    "CodLin, Linha, Sentido, Categ, Saida, HorInic, Viagem, HorPart, CodOrig, CodDes, CodEmb, Desemb, "
                    "NomePass, NumDoc, Fone, TipLin, Class, TipoSI, CASE WHEN UPPER(OrgExp) IN ('RG', 'CNH', 'CTPS', "
                    "'PASSAP', 'OUTROS') THEN OrgExp ELSE 'OUTROS' END, '13', 'N', '8', 0, 0, 0, 0, 0 "
                    "FROM DaRod.MSGPA50 WHERE Id = :Id");
                q.ParamByName("Codigo").SetAsString(codigo);
                q.ParamByName("Modelo").SetAsString(modelo);
                q.ParamByName("Serie").SetAsString(serie);
                q.ParamByName("Bilhete").SetAsString(numero);
                q.ParamByName("CodAgExt").SetAsString(Passagem.CodAgExt);
                q.ParamByName("Tarifa").SetAsCurrency(Passagem.Tarifa);
                q.ParamByName("CodOAg").SetAsString(Passagem.CodOAg);
                q.ParamByName("Operador").SetAsString(Passagem.Operador);
                q.ParamByName("OperConf").SetAsString(Passagem.OpConfir);
                q.ParamByName("NumRMD").SetAsString(Passagem.NumRMD);
                q.ParamByName("Agencia").SetAsString(Sessao.Seccionamento_Codigo);
                q.ParamByName("Id").SetAsInteger(bilhete_Id);
                q.ExecSQL();
                // Has to be read right after the INSERT and on the same connection: a later insert
                // would replace the value.
                novo = int32_t(c.LastInsertId());
            } catch (const std::exception& e) {
                // Passagem.Bilhete is the number of the passenger's ticket, not that of the new
                // form.
                estoque::RelancarComPrefixo(e, "Erro ao gravar a passagem número " + Passagem.Bilhete + ".\r");
            }
            // Set before the commit, so the caller may use it only when the call returns without
            // raising.
            if (v.Passagem_Id) *v.Passagem_Id = novo;

            if (v.Numero == 3) {
                try {
                    // Copies the trip data of the passenger's complement and replaces the money:
                    // Tarifa fills TarifaReal, TarifaPromocional and ValorTotalPago, and the
                    // discount, tax and fee columns are 0. When the passenger's ticket has no
                    // complement the SELECT is empty, so nothing is inserted and no error is
                    // raised.
                    q.SetSQL("INSERT INTO DaROD.MSGPA50Complemento (MSGPA50_Id, Viagem_Id, TarifaTipo, BPe_Protocolo, "
                             "EmbarqueRealizado, Pessoa_Id, IDAmigo, TarifaReal, TarifaPromocional, ValorTotalPago, "
                             "DescontoMsgPassagem, DescontoValor, DescontoBeneficio, DescontoPercentagem, ICMSValor, "
                             "ICMSPercentagem, OutrosTributosValor, OutrosTributosPercentagem, IntermediacaoValor, "
                             "IntermediacaoPercentagem, TaxaServicoValor, TaxaServicoPercentagem) "
                             "SELECT :Novo, Viagem_Id, TarifaTipo, BPe_Protocolo, EmbarqueRealizado, Pessoa_Id, IDAmigo, "
                             ":Tarifa, :Tarifa, :Tarifa, '', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 "
                             "FROM DaROD.MSGPA50Complemento WHERE MSGPA50_Id = :Bilhete ORDER BY Id LIMIT 1");
                    q.ParamByName("Novo").SetAsInteger(novo);
                    q.ParamByName("Tarifa").SetAsCurrency(Passagem.Tarifa);
                    q.ParamByName("Bilhete").SetAsInteger(bilhete_Id);
                    q.ExecSQL();
                } catch (const std::exception& e) {
                    estoque::RelancarComPrefixo(e, "Problemas ao gerar clone complemento excesso de bagagem: ");
                }
            }

            q.SetSQL("INSERT INTO ExcessoBagagem (Passagem_Id_Bilhete, Passagem_Id_Excesso) VALUES (:Bilhete, :Excesso)");
            // The link takes the id given by the caller, while the trip was copied from the row
            // found by form identity; the call has to name the same ticket both ways.
            q.ParamByName("Bilhete").SetAsInteger(Passagem_Marcada_Id);
            q.ParamByName("Excesso").SetAsInteger(novo);
            q.ExecSQL();

            // The form's own company, also for a voucher, whose ticket row may carry another code.
            const std::string empresaForma = Impresso.Empresa_Codigo;
            // There is no default branch: a form type added to the enum would be issued without a
            // sale item until it gets a case here.
            switch (tipo) {
                case TTipoFormulario::ECF:
                    // The number is padded to ten digits like the one in the ticket row: 1234
                    // becomes 0000001234.
                    servicos_.Itens.GravarVendaItemECF(pVenda_Id, empresaForma, Impresso.Modelo_Codigo, Impresso.Serie_Codigo,
                                                PadZerosInt(Impresso.Bilhete_Numero, 10), novo);
                    servicos_.Vouchers.GravarVOUCHERInformatizadoECF(novo, pVenda_Id);
                    break;
                case TTipoFormulario::Voucher:
                case TTipoFormulario::BPe:
                    // Here the number goes unpadded. Unlike the other two branches, this one makes
                    // no call to GravarVOUCHERInformatizadoECF.
                    servicos_.Itens.GravarVendaItemBPe(pVenda_Id, empresaForma, Impresso.Modelo_Codigo, Impresso.Serie_Codigo,
                                                numero, novo);
                    break;
                case TTipoFormulario::PrePImpresso:
                    // Claimed, not just flagged: of two terminals issuing on one form, the
                    // second finds it used and writes nothing.
                    TSMImpressos::MarcarImpressoUtilizado(c, empresaForma, platform::Trim(Impresso.Modelo_Codigo),
                                                          platform::Trim(Impresso.Serie_Codigo),
                                                          Impresso.Bilhete_Numero, true);
                    // This item is recorded by form identity alone: unlike the other branches, it
                    // is not given the new ticket's id.
                    servicos_.Itens.GravarVendaItem(pVenda_Id, empresaForma, Impresso.Modelo_Codigo, Impresso.Serie_Codigo,
                                             numero);
                    servicos_.Vouchers.GravarVOUCHERInformatizadoECF(novo, pVenda_Id);
                    break;
            }

            // The text names the passenger's ticket while the entry belongs to the new one. It is
            // handed c, the connection of the open transaction.
            dadosreferencia::GravarHistoricoPassagem(
                novo,
                estoque::TextoHistoricoEmissao("Confirmação de excesso", c, Sessao.Seccionamento_Codigo,
                                               Sessao.Seccionamento_Nome, Sessao.Funcionario_CodigoSAT,
                                               Sessao.Funcionario_NomeUsual,
                                               Passagem.Empresa + " " + Passagem.Modelo + " " + Passagem.Serie + " " +
                                                   Passagem.Bilhete),
                &c);

            // Brings the printer's stored ticket number up to the form just issued. A call with
            // pObserver set leaves the printer row alone.
            if (tipo == TTipoFormulario::ECF && !pObserver) {
                const int32_t ecf = ImpressoraECF(c, pECF, Passagem.PDV, Sessao.Seccionamento_Codigo);
                servicos_.Log("Carregar ECF - ECFItem_Id Id =  " + std::to_string(ecf) + " Numero ECF: " + pECF);
                servicos_.Log("Atualizando bilhetes " + numero + " PDV " + std::to_string(Passagem.PDV));
                q.SetSQL("UPDATE ECFItem SET NumeroBilhete = :Numero WHERE Id = :Id");
                q.ParamByName("Numero").SetAsInteger(Impresso.Bilhete_Numero);
                q.ParamByName("Id").SetAsInteger(ecf);
                q.ExecSQL();
            }
            // Comes after the sale item and voucher, so that the sale is closed with them in it.
            // Version 3 leaves the closing to its caller.
            if (v.Numero < 3) servicos_.Fechamento.FinalizarVenda(pVenda_Id);
            // ECF forms, forms not marked Informatizado and agencies that issue BP-e get no text.
            // Since this runs inside the transaction, a failure in the layout also undoes the
            // ticket.
            if (tipo != TTipoFormulario::ECF && Impresso.Informatizado &&
                !servicos_.Parametros.AsBoolean("BPeHabilitado_Seccionamento", Passagem.CodAgExt))
                servicos_.GerarLayoutImpressao(empresaForma, Impresso.Modelo_Codigo, Impresso.Serie_Codigo, numero,
                                              Sessao.Terminal_Id, Layout, Impressora, LPP, Altura, Largura, "");
        });
    } catch (const std::exception& e) {
        // The try also spans the checks made before the transaction, so their messages get the
        // same prefix.
        estoque::RelancarComPrefixo(e, kErroExcesso);
    }
    return true;
}

// The empty braces give the defaults of TVersaoExcesso: Numero 1 and null outs. As in the other
// two versions, ECFHabilitada stays in the published signature and is not used.
bool TServicoEmissaoBalcao::ConfirmarExcessoBagagem(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                           std::string& Layout, std::string& Impressora, std::string& LPP,
                                           int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver,
                                           const std::string& pECF, bool /*ECFHabilitada*/, int32_t pVenda_Id) {
    return EmitirExcesso({}, Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora, LPP, Altura, Largura, Sessao,
                         pObserver, pECF, pVenda_Id);
}

// The outs point at the caller's strings and are filled before the INSERT, so after an exception
// they may hold the identity of a form that was not issued.
bool TServicoEmissaoBalcao::ConfirmarExcessoBagagem_v2(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                              std::string& Layout, std::string& Impressora, std::string& LPP,
                                              int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver,
                                              const std::string& pECF, bool /*ECFHabilitada*/, int32_t pVenda_Id,
                                              std::string& pEmpresa, std::string& pModelo, std::string& pSerie,
                                              std::string& pBilhete) {
    TVersaoExcesso v;
    v.Numero = 2;
    v.Empresa = &pEmpresa;
    v.Modelo = &pModelo;
    v.Serie = &pSerie;
    v.Bilhete = &pBilhete;
    return EmitirExcesso(v, Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora, LPP, Altura, Largura, Sessao,
                         pObserver, pECF, pVenda_Id);
}

// Numero 3 brings the issuer's company for vouchers, trimmed codes, the cloned complement and a
// sale left open. The form strings are locals that end with the call; only the new id goes back.
bool TServicoEmissaoBalcao::ConfirmarExcessoBagagem_v3(TMSGPA50& Passagem, TImpresso& Impresso, int32_t Passagem_Marcada_Id,
                                              std::string& Layout, std::string& Impressora, std::string& LPP,
                                              int32_t& Altura, int32_t& Largura, TSessao& Sessao, bool pObserver,
                                              const std::string& pECF, bool /*ECFHabilitada*/, int32_t pVenda_Id,
                                              int32_t& pPassagem_Id) {
    TVersaoExcesso v;
    v.Numero = 3;
    v.Passagem_Id = &pPassagem_Id;
    std::string empresa, modelo, serie, bilhete;
    // The third version writes the same form identity as the second, it only keeps it.
    v.Empresa = &empresa;
    v.Modelo = &modelo;
    v.Serie = &serie;
    v.Bilhete = &bilhete;
    return EmitirExcesso(v, Passagem, Impresso, Passagem_Marcada_Id, Layout, Impressora, LPP, Altura, Largura, Sessao,
                         pObserver, pECF, pVenda_Id);
}

