// uSMPessoa: `TSMPessoa` (registration DSCPessoa), the person module: clients register and
// update customers, their addresses and benefit registrations (elderly, young, student),
// score every registration change, and look customers up by document or id. One instance
// per client session; other modules create a private one on the caller's session with
// their context (ServerModule::Create<TSMPessoa>, host/uContextoChamada.h) for the
// look-ups (Pessoa_Id, Funcionario_Id, CarregarContaReembolso). Creation and destruction are handlers, never remote methods.
//
// The last person inserted by InserirAtualizarPessoa belongs to the session's instance
// (FUltimaPessoa_Id): the detail writers take a Pessoa_Id of 0 to mean it, so one
// session's insert never redirects another's write. A writer given 0 while its session
// has no inserted person writes nothing and fails as its write failures do.
//
// On a TCP session the acting user and agency a method takes from its parameters must be
// the session's principal (uPrincipal.h); the published entry checks them.
//
// One class, several files, one section per topic below; each topic's methods are listed
// in its own static Publish function, called from Publish:
//   uSMPessoa.cpp               Publish, creation and destruction, shared helpers
//   uSMPessoaCadastro.cpp       PublishCadastro     (person registry and record writers)
//   uSMPessoaPontuacao.cpp      (internal)          (change comparison and scoring rows)
//   uSMPessoaSimplificada.cpp   PublishSimplificada (simplified registration)
//   uSMPessoaBeneficio.cpp      PublishBeneficio    (benefit registrations and situations)
//   uSMPessoaConsultas.cpp      PublishConsultas    (look-ups and customer checks)
//   uSMPessoaPassageiro.cpp     PublishPassageiro   (passenger lists and passenger data)
//   uSMPessoaLGPD.cpp           PublishLGPD         (erasure, e-mail preferences, loyalty)
//   uSMPessoaServicos.cpp       PublishServicos     (CPF validation, marketing platform)
//   uSMPessoaPasse.cpp          PublishPasse        (free-pass status, lists and checks)
//   uSMPessoaPasseProvedor.cpp  (OnCreate)          (the free-pass provider dspPessoaPasse)
//   uSMPessoaPasseOperacao.cpp  PublishPasseOperacao (tickets issued under a free pass)
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/uTipo_Pessoa.h"
#include "base/uTipo_Sessao.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/packet/DataPacket.h"
#include "platform/rpc/Module.h"

namespace platform {
class Query;
}
class TRegistroProvedor;

// Raised (or answered as false) by a writer given Pessoa_Id 0 when its session has no
// inserted person.
inline constexpr const char* kMsgSemPessoaNaSessao = "Nenhuma pessoa incluída nesta sessão.";

class TSMPessoa : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;

    TSMPessoa();
    ~TSMPessoa() override;

    // DSServerModuleCreate / DSServerModuleDestroy: the dependants' provider dspDependente
    // (OwnerData: the PessoaFisica id, a whole number) and the free-pass provider
    // dspPessoaPasse are added here.
    void OnCreate() override;
    void OnDestroy() override;

    static void Publish(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishCadastro(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishSimplificada(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishBeneficio(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishConsultas(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishPassageiro(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishLGPD(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishServicos(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishPasse(platform::rpc::MethodTable<TSMPessoa>& t);
    static void PublishPasseOperacao(platform::rpc::MethodTable<TSMPessoa>& t);

    // The person the session's last InserirAtualizarPessoa inserted; 0 when none or when
    // that call updated.
    int32_t UltimaPessoa_Id() const { return FUltimaPessoa_Id; }

    // ---- Cadastro ----
    bool InserirAtualizarPessoa(int32_t& Id, const std::string& Nome, const std::string& NomeUsual,
                                const std::string& Tel1, const std::string& Tel2, const std::string& Tel3,
                                const std::string& Email, const std::string& Home, const std::string& Tipo,
                                int32_t eEmpresa, int32_t eFornecedor, int32_t eFuncionario, int32_t eCliente,
                                int32_t eUsuario, int32_t eAgencia);
    bool InserirAtualizarPessoaFisica(const std::string& Nome, const std::string& CPF, const std::string& RG,
                                      TDateTime DataNascimento, const std::string& Sexo, int32_t Pessoa_Id);
    bool InserirAtualizarPessoaFisicaDlg(const std::string& Nome, const std::string& CPF, const std::string& RG);
    bool InserirAtualizarPessoaJuridica(int32_t Pessoa_Id, const std::string& CNPJ, const std::string& IE);
    bool InserirAtualizarPessoaEndereco(int32_t Pessoa_Id, const std::string& CPF, int32_t UnidadeOperacionalCEP_Id,
                                        int32_t GrandeUsuarioCEP_Id, int32_t CaixaPostalComunitaria_Id,
                                        int32_t LocalidadeLogradouro_Id, int32_t LocalidadeBairro_Id,
                                        int32_t Localidade_Id, int32_t LocalidadeCEP_Id, int32_t Numero,
                                        int32_t CaixaPostal, const std::string& Complemento,
                                        const std::string& Logradouro_Nome, const std::string& Bairro_Nome,
                                        const std::string& CEP, const std::string& Tipo);
    bool InserirAtualizarPessoaEndereco_New(const TPessoaPassageiro& Pessoa, const std::string& Tipo);
    void InformarCliente(int32_t Pessoa_Id, std::string& Nome, std::string& Telefone, std::string& Documento);
    int32_t Funcionario_Id(const std::string& Funcionario_Codigo);

    void AtualizarClienteVenda(int32_t Pessoa_Id, int32_t Venda_Id);
    void AtualizarPessoaEmail(int32_t pPessoa_Id, const std::string& pEmail);
    void AtualizarPessoaTelefone(int32_t pPessoa_Id, const std::string& pTelefone);
    void InserirPessoaPassageiro(const TPessoaPassageiro& Passageiro);
    bool InserirPessoaSituacao(int32_t Usuario_Id, int32_t Pessoa_Id, const std::string& CPF_CNPJ,
                               const std::string& Situacao, TDateTime DataSituacao, TDateTime HoraSituacao,
                               const std::string& Obs);
    // In process: the scoring rows as the dataset CriarPontuacaoDataSet makes. Over the
    // wire: a packet with the fields CadastroClientePontuacao_Id, Campo, Acao, Preenchido.
    void InserirPontuacaoCadastroCliente(const TPessoaPassageiro& Cliente, const platform::DataPacket& cds);
    void InserirPontuacaoCadastroClienteRemoto(const TPessoaPassageiro& Cliente, const Variant& cds);
    void LogSistemaLGPD(int32_t Pessoa_Id, const std::string& Sistema, const std::string& Operacao,
                        const std::string& Texto, const TSessao& Sessao);
    void InserirGenero(int32_t Pessoa_Id);
    // ---- end Cadastro ----

    // ---- Pontuacao (not published) ----
    // The empty scoring-row dataset of one registration call.
    static std::shared_ptr<platform::DataPacket> CriarPontuacaoDataSet();
    enum class TipoComparacao { Simplificada, SimplificadaV2 };
    // Compares the stored row of Atual (at most one; none means nothing to compare on an
    // alteration) with the requested person; appends scoring rows to cds, returns the
    // changed flag and, for the second registration, appends change lines to Texto.
    bool CompararCadastroCliente(TipoComparacao Tipo, TPessoaPassageiro& Pessoa, platform::Query* Atual,
                                 platform::DataPacket& cds, std::string& Texto);
    // ---- end Pontuacao ----

    // ---- Simplificada ----
    void InserirAtualizarPessoaSimplificada(TPessoaPassageiro& Pessoa);
    void InserirAtualizarPessoaSimplificadaV2(TPessoaPassageiro& Pessoa, const TSessao& Sessao);
    // ---- end Simplificada ----

    // ---- Beneficio ----
    bool InserirAtualizarPessoaIdoso(int32_t Pessoa_Id, double Renda, const std::string& CPF,
                                     const std::string& NumeroDocumento, const std::string& TipoDocumento,
                                     const std::string& OrgaoEmissor, const std::string& Instituicao,
                                     int32_t EmiteGratuito, TDateTime Vencimento, const std::string& Tipo);
    bool InserirAtualizarPessoaIdosoV2(int32_t Pessoa_Id, int32_t Usuario_Id, double Renda, const std::string& CPF,
                                       const std::string& NumeroDocumento, const std::string& TipoDocumento,
                                       const std::string& OrgaoEmissor, const std::string& Instituicao,
                                       int32_t EmiteGratuito, TDateTime Vencimento, const std::string& Tipo,
                                       const std::string& Situacao);
    bool InserirAtualizarPessoaJovem(int32_t Pessoa_Id, const std::string& NISNumero, TDateTime DataEmissao,
                                     TDateTime DataVencto);
    bool InserirAtualizarPessoaJovemV2(int32_t Pessoa_Id, int32_t Usuario_Id, const std::string& NISNumero,
                                       TDateTime DataEmissao, TDateTime DataVencto, const std::string& Situacao);
    bool InserirAtualizarDadosEstudante(const Variant& pDados);
    void InserirAtualizarDadosEstudante_New(const TPessoaPassageiro& Pessoa);
    void GravarPessoaIdosoSituacao(int32_t pPessoa_Id, int32_t pUsuario_Id, const std::string& pSituacao,
                                   const std::string& pObs);
    void GravarPessoaJovemSituacao(int32_t pPessoa_Id, int32_t pUsuario_Id, const std::string& pSituacao,
                                   const std::string& pObs);
    void IncluirSituacao(int32_t Id, int32_t Usuario_Id, const std::string& Situacao, const std::string& Obs);
    void InserePessoaPasseAcompanhante(int32_t iPessoaPasse_Id, const std::string& sAcompanhanteNome,
                                       const std::string& sAcompanhanteDocumento);
    std::string GerarNumeroPasse(const std::string& Empresa, const std::string& NumeroPasse);
    // ---- end Beneficio ----

    // ---- Consultas ----
    int32_t Pessoa_Id(const std::string& CPF_CNPJ);
    Variant CPF_CNPJ_SetText(const std::string& NumDoc, bool ValidarCliente);
    Variant NumDocSetText(const std::string& NumDoc);
    Variant PessoaDependente(const std::string& NumDoc);
    Variant DadosPassageiro(int32_t Id);
    Variant ConsultaPassageiro(int32_t pPessoa_Id);
    Variant ConsultaPessoaSituacao(const std::string& NumDoc);
    Variant CarregarPessoaIdosoSituacao(int32_t pPessoa_Id);
    Variant CarregarPessoaJovemSituacao(int32_t pPessoa_Id);
    Variant CarregarDadosEstudanteDlg(const std::string& pCPF, const std::string& pTipo);
    Variant CarregarContaReembolso(int32_t pPessoa_Id);
    Variant CarregarPessoaEmailPreferencia(int32_t iPessoa_Id);
    Variant CarregarPessoaAntiFraude(int32_t pPessoa_Id);
    void CarregarDadosClienteLinkPagamento(int32_t iPessoa_Id, std::string& Nome, std::string& CPF_CNPJ,
                                           std::string& Telefone, std::string& Email);
    std::string CarregarGenero(const std::string& pNome);
    void CarregarPesoCampos(TCadastroClientePontuacaoPeso& Peso);
    bool VerificaPreferenciaEmail(int32_t pPessoa_Id, const std::string& pTipoEmail);
    bool VerificarClienteListaBranca(int32_t pCliente_Id);
    bool VerificaEnderecoResidencial(int32_t pCliente_Id);
    void VerificarNegativacaoCliente(int32_t Cliente_Id);
    // ---- end Consultas ----

    // ---- Passageiro ----
    void InsereAlteraPassageiro(const TPassageiro& Passageiro);
    void ExcluirPassageiro(int32_t pPassageiro_Id);
    void GravarDadosPassageiro(const Variant& Passageiro);
    void GravarDadosPassageiro_New(const Variant& Passageiro, const TSessao& Sessao);
    // ---- end Passageiro ----

    // ---- LGPD ----
    bool ExcluirCadastroPessoa(int32_t iPessoa_Id, int32_t iUsuario_Id);
    void InserirAlterarPessoaEmailPreferencia(const TPessoaEmailPreferencia& Dados, const TSessao& Sessao);
    // 0 not active (or no document), 1 active, 2 the call failed (logged).
    int32_t FidelidadeHabilitada(int32_t pPessoa_Id);
    // ---- end LGPD ----

    // ---- Servicos ----
    bool ValidarCPFReceitaFededal(const std::string& sCPF, TPessoaReceitaFederal& DadosPessoa, std::string& sMsgErro);
    bool ConsultarPessoaReceitaFederal(const std::string& sCPF, int32_t& iPessoa_Id);
    // ---- end Servicos ----

    // ---- Passe ----
    void ConfirmarPessoaPasse(int32_t PessoaPasse_Id);
    void VoltarPendentePessoaPasse(int32_t PessoaPasse_Id);
    void CancelarVigencia(int32_t Vigencia_Id, int32_t Usuario_Id, const std::string& Obs);
    bool SituacaoPessoaPasse(int32_t PessoaPasse_Id);
    // The end of the period in force today; the zero date when none or when it has no end.
    TDateTime VerificarPasseVigenciaFinal(int32_t PessoaPasse_Id);
    Variant DadosPessoaPasse(int32_t PessoaPasse_Id);
    Variant CarregarListaPessoaPasse(int32_t iPessoa_Id);
    Variant CarregarListaPessoaPasseAcompanhante(int32_t iPessoaPasse_Id);
    // Also called in process (ticket cancellation and release): the tickets travelling
    // with a ticket of the beneficiary under the pass that requires a companion.
    Variant CarregarListaPessoaPassePassagem(int32_t iPessoa_Id, int32_t iPassagem_Id);
    // Also called in process by the seat checks; raises when the agency is not allowed.
    void VerificarTrechosPasse(int32_t PessoaPasse_Id, const std::string& Codigo, const std::string& Tipo);
    int32_t VerificarLimitePoltronaPasse(int32_t PessoaPasse_Id, const std::string& Linha_Codigo,
                                         const std::string& Sentido, TDateTime DataHoraSaida);
    int32_t VerificarLimitePoltronaPasse_v2(int32_t PessoaPasse_Id, TDateTime DataHoraSaida);
    void VerificarLimitePoltronaEspecial(const std::string& Linha_Codigo, const std::string& Sentido,
                                         TDateTime DataHoraSaida, int32_t& QtdIdoso, int32_t& QtdDeficiente,
                                         int32_t& QtdJovem);
    Variant ValidarPessoaQuantidadeDeViagens(int32_t pPessoa_Id, const std::string& sTipoBilhete,
                                             const std::string& sOrigem, const std::string& sDestino,
                                             std::string& sMsg);
    void ValidarIdadeIdoso(const std::string& CPFCNPJ);
    // The master columns of a pass ("SELECT ... FROM PessoaPasse <joins> "), for a WHERE.
    static std::string SqlColunasPasse();
    // ---- end Passe ----

    // ---- PasseOperacao ----
    // The tickets of a free-pass trip (one packet row each): trip and seat checked, valid
    // reservations of the seat taken over, each written as a zero-fare pass ticket (or its
    // existing row rewritten while the form is not used), linked to the pass and, with
    // eVenda, to the sale FVenda_Id. One transaction: every row or none; the failure's text
    // is raised after the rollback. On TCP Sessao must be the session's.
    void ConfirmarOperacaoPessoaPasse(int32_t PessoaPasse_Id, int32_t FVenda_Id, const Variant& Passagem,
                                      const TImpressoPersistent& FImpresso, const TSessao& Sessao, bool eVenda);
    // ---- end PasseOperacao ----

private:
    // ---- PasseProvedor ----
    // Adds dspPessoaPasse (parameter Id: the pass) with its six nested details.
    void CriarProvedorPasse();
    // The rules before each changed row of the pass packet.
    void PasseAntesDoRegistro(TRegistroProvedor& r);
    // Raises when a new pass repeats one of the institution and beneficiary valid today.
    void PasseNovoDuplicado(const TRegistroProvedor& r);
    // The details and the own validity periods of a pass being deleted.
    void ExcluirDetalhesDoPasse(int64_t PessoaPasse_Id);
    // ---- end PasseProvedor ----

    // The person id a detail writer writes for: Pessoa_Id, or the session's last inserted
    // person when it is 0; raises kMsgSemPessoaNaSessao when there is none.
    int32_t PessoaDoEscritor(int32_t Pessoa_Id) const;
    // The debt row that blocks a customer: the customer's name, or nothing.
    bool ClienteBloqueado(int32_t Pessoa_Id, std::string& Nome);
    void Simplificada(TPessoaPassageiro& Pessoa, const TSessao* Sessao);
    // Sends the promotional consent of the person's web e-mail to the marketing platform;
    // true when done or when there is nothing to send, false when it failed (logged).
    bool EnviarPreferenciaEmailRDStation(int32_t Pessoa_Id, bool Disponivel);

    int32_t FUltimaPessoa_Id = 0;
    // The physical person of the last dspDependente read.
    int32_t FDependentes_PessoaFisica_Id = 0;
};
