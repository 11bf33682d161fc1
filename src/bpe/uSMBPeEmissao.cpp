// uSMBPeEmissao: the issue of a sale ticket's BP-e (GerarEmissaoBPe). See uSMBPe.h.
#include "bpe/uSMBPe.h"

#include <chrono>
#include <filesystem>
#include <memory>

#include "base/KaNumbers.h"
#include "base/KaUtils.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "base/uTipo_Substituicao.h"
#include "bpe/uBPeDocumentoVenda.h"
#include "bpe/uBPeLogEmissao.h"
#include "bpe/uBPeParametros.h"
#include "bpe/uClassBPe.h"
#include "bpe/uSMBPeAcesso.h"
#include "host/uConexoesSessao.h"
#include "host/uConfigLocal.h"
#include "host/uDonoVenda.h"
#include "host/uParametro.h"
#include "host/uPrincipal.h"
#include "host/uSMContainer.h"
#include "platform/db/ColunasLidas.h"
#include "platform/core/Convert.h"
#include "platform/core/Exception.h"
#include "platform/core/Text.h"
#include "platform/db/MemTable.h"
#include "platform/db/Query.h"
#include "platform/packet/DataPacket.h"
#include "pricing/uEventoLinha.h"
#include "sales/printing/uServicoImpressao.h"
#include "sales/recording/uConsultasVenda.h"
#include "host/uDadosReferencia.h"

namespace {

const char* const kEmissaoCRLF = "\r\n";
std::string EmissaoSimNao(bool b) { return b ? "SIM" : "NÃO"; }

// The ticket packet as the issue reads it: a packet without TipoBilheteIntransferivel (the
// second version's print packet has none) takes the flag from the ticket itself.
void EmissaoCarregarPacote(const platform::Variant& ole, platform::MemTable& t, TSMBPe& modulo) {
    // FromVariant gives a null pointer when the variant holds no packet; t is then left as it
    // came, and GerarEmissaoBPe turns that into its "Não foi encontrado a passagem" exception
    // instead of failing here.
    auto pacote = platform::DataPacket::FromVariant(ole);
    if (!pacote) return;
    // An empty packet is loaded as it is even without the flag column, since there is no row to
    // look a flag up for; the caller's IsEmpty test deals with it.
    if (pacote->FieldIndex("TipoBilheteIntransferivel") >= 0 || pacote->RowCount() == 0) {
        pacote->LoadIntoMemTable(t);
        return;
    }
    platform::DataPacket p;
    // The copy's columns are still the caller's.
    platform::colunas::HerdarOrigem(pacote.get(), &p);
    // Row values are matched to fields by position, so the original fields are copied in their own
    // order and the new one goes last. That is what lets the loop below copy a whole row and
    // simply push the flag at its end.
    for (const auto& f : pacote->Fields()) p.AddField(f);
    platform::PacketField intransferivel;
    intransferivel.Name = "TipoBilheteIntransferivel";
    intransferivel.Type = platform::FieldType::Integer;
    p.AddField(intransferivel);
    const int idCampo = pacote->FieldIndex("Id");
    for (size_t i = 0; i < pacote->RowCount(); ++i) {
        std::vector<platform::Variant> linha(pacote->Row(i).begin(), pacote->Row(i).end());
        // A packet with no Id column asks about ticket 0 rather than failing. The lookup runs once
        // per row, because rows of one packet can belong to different tickets.
        const int32_t id = idCampo < 0 ? 0 : int32_t(pacote->Value(i, size_t(idCampo)).AsInteger());
        linha.push_back(platform::Variant(int64_t(modulo.VerificaBilheteIntransferivel(id))));
        p.AppendRow(std::move(linha));
    }
    p.LoadIntoMemTable(t);
}

// A packet field missing or null counts as missing registration data.
bool EmissaoFalta(platform::MemTable& t, const char* campo, bool numero = false) {
    const platform::Field& f = t.FieldByName(campo);
    if (f.IsNull()) return true;
    // For a numeric field zero counts as not filled in, just as an empty text does: a house number
    // of 0 is reported missing, 120 is not.
    return numero ? f.AsInteger() == 0 : f.AsString().empty();
}

// The file a print wrote, as the instance names it (relative to its folder when inside it).
std::string EmissaoArquivoDaInstancia(const std::string& arquivo) {
    const std::string pasta = ExeFolder();
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    // If the folder is "C:/inst/", "C:/inst/print/55.pdf" becomes "print/55.pdf", while a path
    // outside the folder, or any path when the folder is unknown, comes back whole.
    if (!pasta.empty() && arquivo.rfind(pasta, 0) == 0) return arquivo.substr(pasta.size());
    return arquivo;
}

// An issued BP-e printed again shows what the service issued, as stored with the ticket's
// item: its key, protocol, authorisation and QR code, whatever the packet brought (a plain
// call's packet has none of them, the sale's print packet no QR-code address). A key whose
// 35th digit is 2 was issued in contingency: the document's identification carries it.
void EmissaoCarregarEmitido(TKaBPE& bpe, int32_t passagemId) {
    platform::Query q(bpe_modulo::Gravacao());
    // The left joins keep the item's row even when the section, its locality or its state is not
    // found, so key and protocol are still read and just the QR-code address may be missing.
    // MIN(x.Id) settles on one web service per state, and the lowest item Id wins if a ticket has
    // several items.
    q.SetSQL(std::string("SELECT TRIM(i.ChaveAcesso) AS ChaveAcesso, TRIM(i.Protocolo) AS Protocolo, "
                         "i.DataHoraAutorizacao, i.DataHoraContingencia, p.Serie, p.Bilhete, ") +
             kSqlTextoQRCodeBPe +
             " AS URLQRCode FROM VRK.VendaItemBPe i JOIN DaROD.MSGPA50 p ON p.Id = i.MSGPA50_Id "
             "LEFT JOIN VRK.Seccionamento se ON se.Codigo = p.CodOrig "
             "LEFT JOIN VRK.Localidade sel ON sel.Id = se.Localidade_Id "
             "LEFT JOIN VRK.Uf seu ON seu.Id = sel.Uf_Id "
             "LEFT JOIN BPe.WebService ws ON ws.Id = (SELECT MIN(x.Id) FROM BPe.WebService x "
             "   WHERE x.UF_CodigoIBGE = seu.CodigoIBGE) "
             "WHERE i.MSGPA50_Id = :Id ORDER BY i.Id LIMIT 1");
    q.ParamByName("Id").SetAsInteger(passagemId);
    q.Open();
    // Without a stored key nothing has been changed yet, so the component keeps what
    // PreencherDocumentoBPeVenda put in it. The key must be read before any other field is
    // assigned, or a ticket that was not issued would end up with half of its data replaced.
    if (q.IsEmpty() || q.FieldByName("ChaveAcesso").IsNull()) return;
    const std::string chave = q.FieldByName("ChaveAcesso").AsString();
    if (chave.empty()) return;
    auto& resp = bpe.Resposta;
    auto& id = bpe.Identificacao;
    // Null columns become empty text, so a missing address or protocol also overwrites whatever
    // the packet had brought.
    auto texto = [&](const char* c) { return q.FieldByName(c).IsNull() ? std::string() : q.FieldByName(c).AsString(); };
    resp.ChaveAcesso = chave;
    resp.URLQRCode = texto("URLQRCode");
    resp.Protocolo = texto("Protocolo");
    // The series goes through a number and is written back as text further down, which drops
    // leading zeros: "001" becomes 1 and then "1" in the identification.
    resp.Serie = platform::StrToInt(platform::Trim(texto("Serie")));
    resp.Numero = platform::StrToInt64(platform::Trim(texto("Bilhete")));
    if (!q.FieldByName("DataHoraAutorizacao").IsNull())
        resp.DataHoraRecebimento = q.FieldByName("DataHoraAutorizacao").AsDateTime();
    // Index 34 is the 35th digit, counting from zero; the length test must come first so that a
    // short key is not read past its end. From here on the code runs for contingency keys alone,
    // and TipoEmissao = 2 is what makes GerarEmissaoBPe print two copies.
    if (chave.size() < 35 || chave[34] != '2') return;
    id.TipoEmissao = 2;
    id.ChaveAcesso = chave;
    id.Numero = int32_t(resp.Numero);
    id.Serie = std::to_string(resp.Serie);
    if (!q.FieldByName("DataHoraContingencia").IsNull()) {
        id.DataHoraEntradaContingencia = q.FieldByName("DataHoraContingencia").AsDateTime();
        // For a contingency ticket the moment of entering contingency replaces the authorisation
        // time set above, so the order of the two assignments matters. With no contingency time
        // stored, the authorisation time stays.
        resp.DataHoraRecebimento = id.DataHoraEntradaContingencia;
    }
    // The query reads no justification, so the one in the component is cleared rather than printed
    // as if it belonged to the stored issue.
    id.JustificativaContingencia.clear();
}

// Renames a printed file so that the next print of the same ticket does not land on it: "55.pdf"
// becomes "55_Via1.pdf" in the same folder. The error_code form of rename does not throw on a file
// system error, so a failed rename does not stop the second copy from being printed.
void EmissaoGuardarPrimeiraVia(const std::string& arquivo) {
    if (arquivo.empty()) return;
    const std::filesystem::path p(arquivo);
    std::error_code ec;
    std::filesystem::rename(p, p.parent_path() / (p.stem().string() + "_Via1" + p.extension().string()), ec);
}

}  // namespace

// The registration data of the selling agency the document carries; what is missing goes
// into the warning, and the agency group is then left out of the document.
std::string TSMBPe::AvisoCadastroAgencia(const std::function<bool(const char*, bool)>& falta) {
    // Each pair holds the packet field and the label shown for it; the order here is the order of
    // the lines in the warning. The reading itself is left to the falta callback, so this method
    // does not depend on where the data comes from.
    static const std::pair<const char*, const char*> campos[] = {
        {"AgenciaEmitente_RazaoSocial", "Razão social da agência"},
        {"AgenciaEmitente_CNPJ", "CNPJ da agência"},
        {"AgenciaEmitente_Endereco", "Endereço da agência"},
        {"AgenciaEmitente_EnderecoNumero", "Número da agência"},
        {"AgenciaEmitente_EnderecoBairro", "Bairro da agência"},
        {"AgenciaEmitente_Localidade", "Localidade da agência"},
        {"AgenciaEmitente_UF", "UF da agência"},
        {"AgenciaEmitente_CodigoIBGE", "Código IBGE da agência"},
    };
    std::string faltas;
    // The house number is the one field tested as a number. The name is wrapped in std::string
    // because comparing two char pointers would compare addresses, not text.
    for (const auto& [campo, rotulo] : campos)
        if (falta(campo, std::string(campo) == "AgenciaEmitente_EnderecoNumero")) faltas += std::string(rotulo) + kEmissaoCRLF;
    // An empty result means the registration is complete; GerarEmissaoBPe derives Agencia.OK from
    // exactly that, so no other text may be returned for a complete agency.
    if (faltas.empty()) return {};
    return std::string("Atenção: Existem informações pendentes no cadastro dessa agência.") + kEmissaoCRLF + kEmissaoCRLF +
           "Erro(s): " + kEmissaoCRLF + faltas + kEmissaoCRLF + "Entre em contato com o suporte técnico ROD/EVOVA";
}

void TSMBPe::PrepararComponenteEmissao(TKaBPE& bpe, TParametrosBPe& par) {
    bpe.Log = true;
    // The handler captures this module, so the component must not outlive it. GerarEmissaoBPe
    // keeps to that by owning the component for the length of the call.
    bpe.OnErro = [this](int c, const std::string& e) { KaBPEErro(c, e); };
    bpe.OnLogBPe = [](const std::string& texto) { Servidor().LogBPeText(texto); };
    bpe.Token = par.AsString("ApiBPeToken");
    bpe.Identificacao.TipoAmbiente = par.AsInteger("BPeTipoAmbiente");
    // The address depends on TipoAmbiente, which therefore has to be set on the line before. The
    // value 1 selects the production host, and any other value, 0 included, falls to the
    // homologation host.
    bpe.URL = par.AsString(bpe.Identificacao.TipoAmbiente == 1 ? "ApiBPeHostProducao" : "ApiBPeHostHomologacao");
    // The prints go where the instance's other BP-e prints go.
    bpe.PastaImpressos = ConfigLocal().GetBPe_PastaImpressos();
}

bool TSMBPe::GerarEmissaoBPe(const platform::Variant& fcds_ole, const platform::Variant& fcdsPagamento_ole,
                             TEmissaoBPe& DadosEmisao, TDadosPassagemSubstituicao& Dados, TKaClassBPe& /*DadosBPe*/,
                             const TSessao& Sessao, bool eReimpressao, bool eRetransmitir,
                             const std::string& AProtocolo, const std::string& AChaveAcesso, int32_t ABPeTipoEvento,
                             bool Imprimir) {
    // Steps are written to this log as the call advances; Descarregar is called ahead of the slow
    // print and send calls so that the trail is kept if one of them hangs.
    TLogEmissaoBPe log(Sessao.Usuario_Login);
    TConsultasVenda& vendas = ConsultasVenda();

    platform::MemTable p;
    EmissaoCarregarPacote(fcds_ole, p, *this);
    platform::MemTable pagamento;
    bool comPagamento = false;
    // A null payment packet is allowed: comPagamento stays false and the filler gets a null
    // pointer instead of an empty table. A packet with no rows still counts as payment given.
    if (auto pac = platform::DataPacket::FromVariant(fcdsPagamento_ole)) {
        pac->LoadIntoMemTable(pagamento);
        comPagamento = true;
    }
    if (!p.Active() || p.IsEmpty())
        throw platform::Exception("Não foi encontrado a passagem para transmitir ao fisco: " +
                                  DadosEmisao.Passagem_Codigo + "/" + DadosEmisao.Passagem_Modelo + "/" +
                                  DadosEmisao.Passagem_Serie + "/" + DadosEmisao.Passagem_Bilhete);
    // The ticket being issued is the first row. Later rows matter just for grouped vouchers, whose
    // loop puts the table back on this row when it is done.
    p.First();
    const int32_t passagemId = p.FieldByName("Id").AsInteger();
    const int32_t vendaItemId = p.FieldByName("VendaItem_Id").AsInteger();

    // The session and the packet come from the client: the session must be the caller's,
    // the ticket its agency's, and the packet's item the ticket's own BP-e item, before
    // anything is sent, printed or queued.
    VerificarPrincipalSessao(Sessao);
    VerificarPassagemDoPrincipal(*bpe_modulo::Gravacao(), passagemId);
    {
        // Both ids come from the same packet row, so each could exist while belonging to different
        // tickets; the query asks for the pair. The braces end the query before the rest of the
        // call uses the connection.
        platform::Query q(bpe_modulo::Gravacao());
        q.SetSQL("SELECT 1 FROM VendaItemBPe WHERE Id = :Item AND MSGPA50_Id = :Passagem");
        q.ParamByName("Item").SetAsInteger(vendaItemId);
        q.ParamByName("Passagem").SetAsInteger(passagemId);
        q.Open();
        if (q.IsEmpty()) throw platform::Exception("Passagem não confere com o item de venda BP-e.");
    }

    auto componente = std::make_unique<TKaBPE>();
    TKaBPE& bpe = *componente;
    // The settings of the whole call (the filler's too), read together once.
    TParametrosBPe par{"ApiBPeToken", "BPeTipoAmbiente", "ApiBPeHostProducao", "ApiBPeHostHomologacao",
                       "ImprimeIntermediacaoCupomEmbarque", "ImprimirReciboDeCompra", "DadosContatoProconMT",
                       "InformacaoSAC", "PercentMultaRemarcacao", "SiteEmpresa", "VOUCHERMsgQRCODEEmbarqueRO",
                       "URLQrCodeVoucherProducao", "URLQrCodeVoucherHomologacao", "InformacoesAdicionaisVoucherBPe",
                       "HabilitaPAFBPeUF"};
    // This runs before the document is filled, and it reads the token, environment and hosts from
    // par, so those names must stay in the list above.
    PrepararComponenteEmissao(bpe, par);
    bpe.ImprimeIntermediacaoCupomEmbarque = par.AsBoolean("ImprimeIntermediacaoCupomEmbarque");
    const bool reciboCompra = par.AsBoolean("ImprimirReciboDeCompra");
    log.Linha("");
    log.Linha("-------  IMPRIMIR BP-e --------");
    log.Linha("Imprime intermediação cupom de embarque: " + EmissaoSimNao(bpe.ImprimeIntermediacaoCupomEmbarque));
    log.Linha("Imprimir recibo de compa.: " + EmissaoSimNao(reciboCompra));

    log.Linha("Validar dados da agência");
    // Missing agency data does not stop the issue: the warning goes to the log, and Agencia.OK is
    // passed on to the filler through entrada.AgenciaOK.
    const std::string aviso = AvisoCadastroAgencia([&](const char* c, bool n) { return EmissaoFalta(p, c, n); });
    if (!aviso.empty()) log.Linha(aviso);
    bpe.Agencia.OK = aviso.empty();
    log.Linha("Fim da validação da agência");
    log.Linha("Tempo: " + log.TempoTotal());
    log.IniciarEtapa();

    bpe.LimparDadosClasse();
    const std::string tipoBilhete = p.FieldByName("TipoBilhete").AsString();
    log.Linha("Tipo do bilhete: " + tipoBilhete);
    // This type leaves before the document is filled, so nothing is sent, printed or queued here.
    // The caller learns what to do from ImprimeSeguroViagem, not from the false result.
    if (tipoBilhete == "27") {
        log.Linha("Seguro viagem");
        DadosEmisao.ImprimeSeguroViagem = true;
        log.Linha("Imprimiu seguro viagem");
        log.Linha("Fim");
        log.Tempo();
        return false;
    }

    const std::string modelo = p.FieldByName("Modelo").AsString();
    const bool eVoucher = EqualsIgnoreCase(platform::Trim(modelo), "VOUCHER");
    log.Linha("Modelo: " + modelo);
    log.Linha("Venda item ident.: " + std::to_string(vendaItemId));
    bpe.DadosVenda.VendaItemBPe_Id = vendaItemId;

    const std::string empresa = p.FieldByName("Empresa").AsString();
    const std::string origem = p.FieldByName("Origem_Codigo").AsString();
    // The lookup runs for vouchers alone, thanks to the short circuit. When it answers yes, the
    // block decides whether the voucher is still printed; leaving it without a return means the
    // issue goes on normally.
    if (eVoucher && vendas.VerificaSeEmitiBPeEmbarque(Sessao.Seccionamento_Id, p.FieldByName("Embarque_Id").AsInteger(),
                                                     p.FieldByName("Viagem_Id").AsInteger())) {
        const bool comEmpresa = !platform::Trim(empresa).empty();
        // With no company in the packet, the code is looked up from the ticket's line. Both
        // returns below also ask for comEmpresa, so a ticket whose company had to be looked up
        // continues.
        const std::string codigo =
            comEmpresa ? empresa : TEventoLinha(*conexoessessao::Gravacao(), *conexoessessao::Leitura()).CodigoEmpresaLInha(p.FieldByName("Linha_Codigo").AsString());
        log.Linha("Empresa código: " + codigo);
        log.Tempo();
        // Boarding in SC with a company other than "00053" skips both checks and prints.
        // Otherwise, for instance SC with "00053" or any other state, the voucher stops here when
        // BP-e is enabled for the company at the origin or at the boarding section, unless the
        // ticket type is "13".
        if (!(platform::SameText(p.FieldByName("Embarque_UF").AsString(), "SC") && codigo != "00053")) {
            const bool naoTreze = tipoBilhete != "13";
            if (dadosreferencia::BPeHabilitado_EmpresaSeccionamento(*Servidor().ConexaoMysqlGravacao(), codigo, origem) && comEmpresa && naoTreze) return false;
            const bool embarque =
                dadosreferencia::BPeHabilitado_EmpresaSeccionamento(*Servidor().ConexaoMysqlGravacao(), codigo, p.FieldByName("Embarque_Codigo").AsString());
            log.Linha(std::string("DM.BPeHabilitado_EmpresaSeccionamento: ") + (embarque ? "True" : "False"));
            log.Tempo();
            if (embarque && comEmpresa && naoTreze) return false;
        }
        log.Linha("Continua e imprime...");
    }

    // The entry works on the tables and result structures of this call, and a null payment pointer
    // tells the filler that no payment packet came.
    TEntradaDocumentoBPe entrada(p, comPagamento ? &pagamento : nullptr, DadosEmisao, Dados, Sessao);
    entrada.eReimpressao = eReimpressao;
    entrada.AChaveAcesso = AChaveAcesso;
    entrada.AProtocolo = AProtocolo;
    entrada.ABPeTipoEvento = ABPeTipoEvento;
    entrada.eVoucher = eVoucher;
    entrada.AgenciaOK = bpe.Agencia.OK;
    entrada.Parametros = &par;
    // Everything after this reads the filled component (Passagem.Tipo, Passagem.PassagemId,
    // Valor), so both the voucher and the BP-e branches depend on it having run.
    PreencherDocumentoBPeVenda(*this, entrada, bpe, log);

    // Looks the numbers up by ticket id, not by the table's current row. It is called just before
    // a print, or once sending has succeeded, so a refused document does not reach it.
    auto numerosFiscais = [&] {
        NumerosFiscaisBPe(bpe, vendas, passagemId);
        log.Linha("Numero CCE: " + bpe.Passagem.NumeroCCE);
        log.Linha("Numero DAV: " + bpe.Passagem.NumeroDAV);
    };
    // Zeroes the intermediation amount when the setting says not to print it: with the setting off
    // 4,50 becomes 0, with it on the amount stays. In enviar this comes after Executar, so the
    // document is sent with its amount untouched.
    auto intermediacaoImpressa = [&] {
        if (bpe.Valor.Intermediacao != 0 && !bpe.ImprimeIntermediacaoCupomEmbarque) bpe.Valor.Intermediacao = 0;
    };
    // The parameter is worded as a prohibition, hence the negation: true here means that this
    // section may issue vouchers.
    const bool agenciaEmiteVoucher =
        !ParametroGlobal().AsBoolean("AgenciaNaoEmiteVouher", Sessao.Seccionamento_Codigo);
    const std::string poltrona = p.FieldByName("Poltrona").AsString();
    bool dabpeImpresso = false;
    // Builds the JSON and stores it under the ticket. A failed write throws instead of returning
    // false, so the caller cannot mistake a voucher that was not queued for a finished one.
    auto enfileirar = [&] {
        log.Linha("Gerando e salvando JSON");
        if (!GravarBPeAgenteVoucher(bpe.Passagem.PassagemId, bpe.ExecutarESalvarJSON()))
            throw platform::Exception("Não foi possível gravar o JSON");
    };

    if (eVoucher) {
        log.Linha("Impressão Voucher");
        const int32_t trecho = p.FieldByName("VendaTrecho_Id").AsInteger();
        // Three cases follow: a grouped section row gathers its parts and leaves the printing to
        // flags, an ungrouped section row is at most queued, and a voucher without a section is
        // printed here.
        if (trecho > 0 && p.FieldByName("VendaTrecho_Agrupada").AsBoolean()) {
            const int linhaAtual = p.RecNo();
            for (p.First(); !p.Eof(); p.Next()) {
                // Keeps the individual rows of the same section and passes over the grouped row
                // itself. With a grouped row of section 7, a plain row of 7 and a plain row of 9,
                // just the second is added.
                if (p.FieldByName("VendaTrecho_Agrupada").AsBoolean() || p.FieldByName("VendaTrecho_Id").AsInteger() != trecho)
                    continue;
                auto& t = bpe.ListaTrecho.Add();
                t.Poltrona = p.FieldByName("Poltrona").AsString();
                t.Origen = p.FieldByName("Embarque_Nome").AsString();
                t.Destino = p.FieldByName("Desembarque_Nome").AsString();
                t.CodigoEmpresa = p.FieldByName("Codigo").AsString();
                t.Modelo = p.FieldByName("Modelo").AsString();
                t.Serie = p.FieldByName("Serie").AsString();
                t.NumeroBilhete = p.FieldByName("Bilhete").AsString();
            }
            // The loop leaves the table at its end; going back to the saved row keeps later reads
            // of p on the ticket being issued.
            p.SetRecNo(linhaAtual);
            numerosFiscais();
            DadosEmisao.ImprimePrimeiraVia = true;
            // Type "8" gets a second copy whatever the agency's permission; other types need both
            // the permission and a seat number.
            if (bpe.Passagem.Tipo == "8" || (agenciaEmiteVoucher && !poltrona.empty()))
                DadosEmisao.ImprimeSegundaVia = true;
        } else if (trecho > 0) {
            // Nothing is printed and no flag is set for a single part of a section. It is queued
            // when the agency may issue vouchers, a seat is given and BP-e is enabled for the
            // company at the origin.
            if (agenciaEmiteVoucher && !poltrona.empty() && dadosreferencia::BPeHabilitado_EmpresaSeccionamento(*Servidor().ConexaoMysqlGravacao(), empresa, origem))
                enfileirar();
        } else {
            numerosFiscais();
            log.Descarregar();  // what led here is on file before the call may wait
            bpe.Imprimir();
            // Read after Imprimir, since that call determines ArquivoImpresso.
            DadosEmisao.ArquivoDABPe = EmissaoArquivoDaInstancia(bpe.ArquivoImpresso);
            log.Linha("Imprimir");
            if (bpe.Passagem.Tipo == "8") {
                DadosEmisao.ImprimeSegundaVia = true;
                log.Linha("Imprimir segunda via");
            } else if (agenciaEmiteVoucher && !poltrona.empty()) {
                DadosEmisao.ImprimeSegundaVia = true;
                log.Linha("Imprimir segunda via");
                // Queuing is stricter than the second copy: the copy needs permission and a seat,
                // the JSON also needs BP-e enabled for the company at the origin.
                if (dadosreferencia::BPeHabilitado_EmpresaSeccionamento(*Servidor().ConexaoMysqlGravacao(), empresa, origem)) {
                    enfileirar();
                    log.Linha("Salvar JSON");
                }
            }
        }
    } else {
        log.Linha("é modelo BP-e");
        // A DABPE the server printed is an answer to give: true, with the file it wrote.
        auto enviar = [&](const char* textoSegundaVia, const char* textoRecibo) {
            log.Descarregar();  // what led here is on file before the call may wait
            if (!bpe.Executar()) {
                log.Linha("Problema ao emitir BP-e: " + bpe.Resposta.Motivo);
                throw platform::Exception(bpe.Resposta.Motivo);
            }
            numerosFiscais();
            bpe.Identificacao.URLConsulta = bpe.Resposta.URLConsulta;
            // Contingency asks for the first copy even when Imprimir is false, which also makes
            // the whole call return true. The server's clock supplies the contingency time.
            if (bpe.Resposta.Contingencia) {
                log.Linha("Contingência");
                AplicarContingenciaBPe(bpe, Servidor().GetDataHoraServidor());
                log.Linha("Número: " + std::to_string(bpe.Resposta.Numero));
                DadosEmisao.ImprimePrimeiraVia = true;
            }
            if (Imprimir) {
                log.Linha("Imprimir");
                DadosEmisao.ImprimePrimeiraVia = true;
                intermediacaoImpressa();
                DadosEmisao.ImprimeSegundaVia = true;
                log.Linha(textoSegundaVia);
                if (reciboCompra) {
                    DadosEmisao.ImprimeReciboDeCompra = true;
                    log.Linha(textoRecibo);
                }
            }
        };
        // A retransmission goes straight to sending and skips the check for an already issued
        // ticket, which would otherwise lead to a reprint.
        if (eRetransmitir) {
            log.Linha("Retransmitir");
            enviar("Imprimir Segunda via", "Imprimir segunda via recibo de compra");
        } else {
            log.Linha("SCVenda.BPe_VerificarEReimprimir...");
            int32_t venda = 0;
            // True leads to the reprint branch, where nothing is sent again; false means the
            // document is sent for the first time through enviar.
            if (ImpressaoVenda().BPe_VerificarEReimprimir(p.FieldByName("Codigo").AsString(), modelo,
                                                p.FieldByName("Serie").AsString(), p.FieldByName("Bilhete").AsString(),
                                                venda, false)) {
                log.Tempo();
                log.Linha("Verificar e retransmitir");
                // With Imprimir false this branch sets no flag and prints nothing, so the result
                // depends on the flag DadosEmisao already carried.
                if (Imprimir) {
                    log.Linha("Verificando dados PAF-BP-e");
                    numerosFiscais();
                    // Must follow the filler and come before the prints: it replaces the packet's
                    // key, protocol and times with the stored ones, and its TipoEmissao decides
                    // the test below.
                    EmissaoCarregarEmitido(bpe, passagemId);
                    log.Tempo();
                    if (bpe.Identificacao.TipoEmissao == 2) {
                        log.Linha("Tipo de emissão em contingência");
                        // ViaImpressao is 1 for the extra contingency copy and goes back to 0
                        // before the ordinary print, so the two prints differ. ArquivoDABPe
                        // receives the name of the second one.
                        bpe.Identificacao.ViaImpressao = 1;
                        log.Descarregar();  // what led here is on file before the call may wait
                        bpe.Imprimir();
                        // Both copies are written under the ticket's name: the first one
                        // keeps a name of its own, or the second would replace it.
                        EmissaoGuardarPrimeiraVia(bpe.ArquivoImpresso);
                        log.Linha("Imprimir");
                        bpe.Identificacao.ViaImpressao = 0;
                    }
                    log.Descarregar();  // what led here is on file before the call may wait
                    bpe.Imprimir();
                    DadosEmisao.ArquivoDABPe = EmissaoArquivoDaInstancia(bpe.ArquivoImpresso);
                    // The reprint does not set ImprimePrimeiraVia, because the server has already
                    // printed; this separate flag is what makes the call return true.
                    dabpeImpresso = true;
                    log.Linha("Imprimir");
                    intermediacaoImpressa();
                    DadosEmisao.ImprimeSegundaVia = true;
                    log.Linha("Imprimir segunda via");
                    if (reciboCompra) {
                        DadosEmisao.ImprimeReciboDeCompra = true;
                        log.Linha(eReimpressao ? "Imprimir segunda via recibo de compra"
                                               : "Imprimir segunda via do recido de compra");
                    }
                }
            } else {
                log.Linha("Executar");
                enviar("Imprimir segunda via", "Imprimir segunda via recido de compra");
            }
        }
    }
    log.Linha("Tempo Total: " + log.TempoTotal());
    // True means there is a first copy for the caller to print or a reprint already made here.
    // ImprimePrimeiraVia is not reset in this method, so a value the caller left in DadosEmisao
    // also counts.
    return DadosEmisao.ImprimePrimeiraVia || dabpeImpresso;
}
