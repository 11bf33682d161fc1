// uSMPrincipal: `TSMPrincipal` (registration DSCPrincipal), the first module a point-of-sale
// client talks to. It registers the terminal, logs the operator in (and binds user, agency
// and terminal to the TCP session, see uPrincipal.h), assigns the client an application
// server, checks versions and hands out updates, answers a supervisor's approval and the
// agency status, keeps the user sections, and serves a miscellany of small look-ups that
// other modules also call directly. It offers the dataset provider `DSPParametro`.
//
// One class, several files, one section per group below; each group's methods are listed
// in its own static Publish function (a method is published only once it is written):
//   uSMPrincipal.cpp             Publish, creation and destruction, the provider
//   uSMPrincipalLogin.cpp        PublishLogin       (login and session packets)
//   uSMPrincipalTerminais.cpp    PublishTerminais   (terminal registration and authorisation)
//   uSMPrincipalServicos.cpp     PublishServicos    (small look-ups and writers)
//   uSMPrincipalAtualizacao.cpp  PublishAtualizacao (server assignment, versions, updates)
//   uSMPrincipalSupervisor.cpp   PublishSupervisor  (approval, agency status, user sections)
// The class declares each group's methods between its "---- <group> ----" and
// "---- end <group> ----" markers, in the same order as the files above.
#pragma once

#include <cstdint>
#include <string>

#include <boost/json.hpp>

#include "base/uClassLocalidade.h"
#include "base/uTipo_Passagem.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/rpc/Module.h"

class TSMPrincipal : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    void OnCreate() override;
    void OnDestroy() override;

    // Calls the five group functions below in this order.
    static void Publish(platform::rpc::MethodTable<TSMPrincipal>& t);
    static void PublishLogin(platform::rpc::MethodTable<TSMPrincipal>& t);
    static void PublishTerminais(platform::rpc::MethodTable<TSMPrincipal>& t);
    static void PublishServicos(platform::rpc::MethodTable<TSMPrincipal>& t);
    static void PublishAtualizacao(platform::rpc::MethodTable<TSMPrincipal>& t);
    static void PublishSupervisor(platform::rpc::MethodTable<TSMPrincipal>& t);

    // ---- Login ----
    bool VerificaLogin(const std::string& Usuario, const std::string& Senha);
    bool VerificaLoginNew(const std::string& pUsuario, const std::string& pSenha, std::string& pMsg);
    bool VerificaLoginNew2(const std::string& pUsuario, const std::string& pSenha, std::string& pMsg,
                           Variant& Sessao);
    bool VerificaLoginNew3(const std::string& pUsuario, const std::string& pSenha,
                           const std::string& pVersao, std::string& pMsg, Variant& Sessao);
    bool VerificaLoginTerminalSeccionamento(const std::string& pUsuario, const std::string& pSenha,
                                            const std::string& pVersao, const std::string& pTerminal,
                                            const std::string& pNumeroHD, std::string& pMsg,
                                            Variant& Sessao);
    Variant ConfiguraSessao(const std::string& Usuario);
    Variant ConfigurarSessaoTerminal(const std::string& Usuario, const std::string& Terminal);
    Variant ConfigurarSessaoFuncionario(const std::string& CodigoSAT);
    // ---- end Login ----

    // ---- Terminais ----
    bool RegistrarTerminal(int32_t pSeccionamento_Id, const std::string& pTerminal);
    bool RegistrarTerminal_v2(int32_t pSeccionamento_Id, const std::string& pTerminal, int32_t pPdv);
    bool RegistrarTerminal_v3(int32_t pSeccionamento_Id, const std::string& pTerminal,
                              const std::string& pNumeroHD, int32_t pPdv);
    bool RegistrarTerminal_v4(int32_t pSeccionamento_Id, const std::string& pTerminal,
                              const std::string& pNumeroHD, const std::string& pVersao, int32_t pPdv);
    // Not published: before a new terminal row is written (registration, or a first login
    // under a new computer name). Refuses an agency id that names no agency and, for a TCP
    // caller, more new terminals per hour from its network address, or in all on this
    // instance, than the INI's TerminaisNovosPorEnderecoHora (default 10) and
    // TerminaisNovosPorHora (default 100) allow. Takes the slot when it lets the row in.
    static void ExigirVagaTerminalNovo(platform::Connection& c, int32_t pSeccionamento_Id);
    // Not published: used by the login. True when the agency is not under restriction or
    // the terminal's latest status row is "Ativo"; raises when that row's seal is wrong.
    bool ValidarAutorizacaoTerminal(int32_t pTerminal_Id, const std::string& pSeccionamento_Codigo);
    // The status a registration writes when it adopts a terminal's row under another
    // disk serial: not "Ativo", so the terminal waits for the back-office's approval.
    static constexpr const char* kSituacaoTerminalPendente = "Pendente";
    // The seal of a status row: SHA-256 (lower-case hexadecimal) of the joined text, "|"
    // and the seal constant.
    static std::string CalcularChaveSistema(const std::string& pTexto);
    // The joined text of a status row: id|situation|user|yyyy-mm-dd hh:mm:ss:zzz.
    static std::string TextoChaveSistema(int32_t pSeccionamentoPdv_Id, const std::string& pSituacao,
                                         int32_t pUsuario_Id, TDateTime pDataHoraRegistro);
    // The latest status row of a terminal and whether its seal matches (none: Existe false).
    struct TSituacaoSelada {
        bool Existe = false;
        std::string Situacao;
        bool SeloConfere = false;
    };
    static TSituacaoSelada SituacaoSelada(platform::Connection& c, int32_t pTerminal_Id);
    // The seal constant shared with the tools that write the status rows: INI key
    // [ConfigPadrao] ChaveSistemaTerminal, with the installation's historical default.
    static std::string ConstanteChaveSistema();
    // ---- end Terminais ----

    // ---- Servicos ----
    TDateTime DataServidor();
    TDateTime Seccionamento_DataHora(const std::string& Codigo);
    std::string Linha_Descricao(const std::string& Codigo);
    std::string Prefixo_Linha(const std::string& Linha_Codigo, const std::string& Categoria_Codigo);
    std::string MapaViagem(int32_t Viagem_Id);
    std::string PoderConcedente_Descricao(int32_t Id);
    std::string Empresa_Nome(const std::string& Codigo);
    std::string Empresa_NomeUsual(const std::string& Codigo);
    std::string Empresa_CNPJ(const std::string& Codigo);
    int32_t Seccionamento_Id(const std::string& Usuario);
    int32_t Seccionamento_Id_Usuario(int32_t Usuario);
    int32_t Secc_Id(const std::string& Codigo);
    std::string TipoRMD(const std::string& CodigoSAT);
    bool ExistsCPF_CNPJ(const std::string& CPF_CNPJ);
    bool ExisteEmpresaAgenciadoraNFSe(const std::string& pEmpresa_Codigo,
                                      const std::string& pSeccionamento_Codigo);
    Variant SeccionamentoSimples();
    Variant ConsultarPermissoes(const std::string& pObjName);
    Variant ConfigEmitirVoucherImprimir(int32_t iSeccionamento_Id);
    std::string CalcTipLin(const std::string& Origem, const std::string& Destino);
    void RetornaGeoLocalizacaoSeccionamento(const std::string& pSeccionamento_Codigo, double& pX,
                                            double& pY);
    void GravarTamanhoTela(int32_t Seccionamento_Id, int32_t Tamanho_Largura, int32_t Tamanho_Altura,
                           const std::string& Terminal_Nome);
    bool GravaPesquisaSatisfacao(int32_t usuario);
    std::string GravarRamalFuncionario(int32_t Funcionario_Id, const std::string& Ramal);
    std::string ConsultarRamalFuncionario(int32_t Funcionario_Id, std::string& Usuario,
                                          std::string& Senha, std::string& URL);
    int32_t VigenciaDataDlg(const TVigencia& pVigencia);
    void Msg(const std::string& Msg);
    bool VerificarEmissaoTaxaVirtual(const std::string& pEmpresa, const std::string& pAgenciaEmbarque,
                                     const std::string& pAgenciaEmitente);
    TRespostaEmbarqueVirtual DadosEmissaoTaxaVirtual(const std::string& pEmpresa,
                                                     const std::string& pAgenciaEmbarque,
                                                     const std::string& pAgenciaEmitente,
                                                     double pKmPercurso, int32_t pPassagem_Id);
    void CarregarDadosBPeContingencia(Variant& Seccionamento, Variant& Emitente, Variant& Linha,
                                      Variant& LinhaCategoria);
    TClassLocalidade SetLocalidade(const std::string& Text);
    TClassLocalidade SetLogradouro_CEP(const std::string& CEP);
    TClassPais SetPais(const std::string& Text);
    TClassRegiao SetRegiao(const std::string& Text);
    std::string GerarNumRmd(TDateTime dVenda, const std::string& cTipoBilh, const std::string& cTipLin,
                            const std::string& cClass, const std::string& cTipoSI,
                            const std::string& cCodOAg, const std::string& cCodAgExt);
    // Client table, field and filter: names the catalogue knows, a filter the filter
    // validator rebuilds with bound values, never a column that holds a secret.
    bool DBMisc_Exists(const std::string& TableName, const std::string& Filter);
    std::string DBMisc_String(const std::string& Campo, const std::string& Tabela,
                              const std::string& Filtro);
    int32_t DBMisc_Integer(const std::string& Campo, const std::string& Tabela,
                           const std::string& Filtro);

    // The electronic-boarding module's QRCode (pEmpresa, pAgencia, pOrgaoRegulador,
    // pDistancia, pPassagem_Id, out RespostaEmbarque): true when it filled the answer.
    // A hook (base/uGancho.h) the composition root sets at start; until then
    // DadosEmissaoTaxaVirtual refuses.
    using TQRCodeEmbarque =
        std::function<bool(const std::string&, const std::string&, const std::string&, double,
                           int32_t, TRespostaEmbarqueVirtual&)>;
    static void DefinirQRCodeEmbarque(TQRCodeEmbarque fn);
    static TQRCodeEmbarque QRCodeEmbarque();
    // ---- end Servicos ----

    // ---- Atualizacao ----
    int32_t VerificarConexaoDataSnap(int32_t pTerminal, const std::string& sIPCliente,
                                     std::string& sIPServidor);
    bool Ativo();
    boost::json::object DataSNAPStatus();
    void StatusServidor(int32_t& QtdMaster, int32_t& QtdSlave, int32_t& QtdDravo, std::string& IPMaster,
                        std::string& IPSlave, std::string& IPDravo, int32_t& PortaMaster,
                        int32_t& PortaSlave, int32_t& PortaDravo);
    int32_t ServidorDS();
    bool VerificarVersao(const std::string& Arquivo);
    std::string VersaoDisponivel(const std::string& Arquivo);
    std::string VersaoDisponivelHostAtualizacao(const std::string& Arquivo, std::string& sHost);
    bool VersaoDisponivelPdv(const std::string& pVersao, const std::string& pTerminalNome,
                             const std::string& pNumeroHD, std::string& sHost, std::string& sArquivoZip);
    bool VersaoDisponivelPdv_v2(const std::string& pVersao, const std::string& pTerminalNome,
                                const std::string& pNumeroHD, bool pCritica, std::string& sHost,
                                std::string& sArquivoZip);
    bool NovoModeloUpdate();
    Variant EnviarArquivo();
    Variant EnviarAtualizacao();
    Variant EnviarNovaVersao(const std::string& Arq);
    void KaWinCmd(const std::string& Comando);
    std::string RetornarLogoEmpresa();
    Variant RetornarIconeVelumar();

private:
    std::string FArquivo;
    std::string FPasta;

public:
    // ---- end Atualizacao ----

    // ---- Supervisor ----
    bool VerificaLoginPermissao(const std::string& pUsuario, const std::string& pSenha,
                                const std::string& pPermissao);
    bool VerificaLoginDadosAutorizacao(const std::string& pUsuario, std::string& pAutorizadoPor);
    bool ValidarSituacaoSeccionamento(int32_t pSeccionamento_Id, std::string& pMsg);
    bool RegistrarSecaoUsuario(int32_t pUsuario_Id, const std::string& pTerminal,
                               const std::string& pNumeroHD, std::string& pMsg);
    int32_t RegistrarSecaoUsuario_v2(int32_t pUsuario_Id, const std::string& pTerminal,
                                     const std::string& pNumeroHD, std::string& pMsg);
    void RemoverSecaoUsuario(int32_t pUsuario_Id);
    void RemoverSecaoUsuario_v2(int32_t pUsuarioSecao_Id);
    bool ExisteSecaoUsuario(int32_t pUsuarioSecao_Id);
    // ---- end Supervisor ----
};
