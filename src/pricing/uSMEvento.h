// uSMEvento: `TSMEvento` (registration DSCEvento), the module of reference look-ups. A
// point-of-sale client calls it when the operator leaves a field: a typed code is looked
// up and its description or row comes back. Other modules call the same methods in
// process (create it with ServerModule::Create<TSMEvento>(): no owner, bound to the
// calling session), above all for facts about an agency: its state, local time, flags,
// kilometre on a line, region. Every method is stateless: one or a few statements on the
// calling session's read or write connection, as each method states, nothing kept.
//
// Whatever a caller sends reaches the database as a bound value. A client's `Filtro`
// goes through the filter validator over the statement's own tables (uSMEventoComum.h).
//
// One class, several files, one section per group below; each group's methods are listed
// in its own static Publish function (a method is published only once it is written):
//   uSMEvento.cpp               Publish, destruction
//   uSMEventoSeccionamento.cpp  PublishSeccionamento (agencies, local time, kilometres,
//                               regions and date rules, parameters, e-mail queue)
//   uSMEventoUF.cpp             PublishUF     (places, states, ICMS, TEF/PIX stores, banks)
//   uSMEventoLinha.cpp          PublishLinha  (lines, vehicles, products, schedules, ticket
//                               types, trip reasons, rebooking and substitution values)
//   uSMEventoPessoa.cpp         PublishPessoa (persons, employees, RMD types, users)
//   uSMEventoPasse.cpp          PublishPasse  (free passes)
#pragma once

#include <cstdint>
#include <string>

#include "base/uTipo_Agencia.h"
#include "base/uTipo_Email.h"
#include "platform/core/Currency.h"
#include "platform/core/DateTime.h"
#include "platform/core/Variant.h"
#include "platform/db/DataSet.h"
#include "platform/rpc/Module.h"

class TSMEvento : public platform::rpc::ServerModule {
public:
    using Variant = platform::Variant;
    using TDateTime = platform::TDateTime;
    using Currency = platform::Currency;

    // The form holds no datasets: the destruction handler has nothing to close.
    void OnDestroy() override {}

    // Calls the group functions below in this order.
    static void Publish(platform::rpc::MethodTable<TSMEvento>& t);
    static void PublishSeccionamento(platform::rpc::MethodTable<TSMEvento>& t);
    static void PublishUF(platform::rpc::MethodTable<TSMEvento>& t);
    static void PublishLinha(platform::rpc::MethodTable<TSMEvento>& t);
    static void PublishPessoa(platform::rpc::MethodTable<TSMEvento>& t);
    static void PublishPasse(platform::rpc::MethodTable<TSMEvento>& t);

    // ---- Seccionamento ----
    int32_t Seccionamento_Id(const std::string& Codigo);
    std::string Seccionamento_Tipo(const std::string& Codigo);
    std::string Seccionamento_UF(const std::string& Codigo);
    std::string SeccionamentoUF(const std::string& Codigo);
    int32_t Seccionamento_BloqueioReservaPoltrona(const std::string& Codigo);
    Variant SeccionamentoSetText(const std::string& Text, const std::string& Filtro);
    bool SeccionamentoBloqueadoVendaGratuidade(const std::string& sCodigo);
    bool AgenciaBloqueadaVendaDinheiro(int32_t iSeccionamento_Id);
    bool AgenciaAtendeKaCARD(const std::string& sSeccionamento_Codigo);
    bool VerificarSeEmiteTaxaEmbarque(int32_t pSeccionamento_Id);
    std::string PessaEmpresaSeccionamentoEmitente(const std::string& sSeccionamento_Codigo);
    bool VerificarIntermediacaoAtiva(const std::string& Seccionamento_Codigo);
    std::string VerificarIntermediacaoTipoTrecho(const std::string& Seccionamento_Codigo);
    std::string FiltroSetor(const std::string& CampoSeccionamento_Id);
    Variant CarregarListaSeccionamentoEmbarqueAlternativo(int32_t iViagem_Id, const std::string& sCodigo_Embarque);
    int32_t Seccionamento_TimeZone(const std::string& Codigo);
    TDateTime Seccionamento_DataHora(const std::string& Codigo);
    int32_t Seccionamento_Fuso(const std::string& Codigo);
    double BuscarSeccKm(const std::string& Seccionamento_Codigo, const std::string& Linha_Codigo);
    double BuscarSentido(const std::string& Origem, const std::string& Destino, const std::string& Embarque,
                         const std::string& Desembarque, const std::string& Linha_Codigo);
    int32_t VerificarSeccionamentoRegiao(int32_t Seccionamento_Id);
    bool VerificaRegraPorDataVigente(int32_t Seccionamento_Id, int32_t Tipo, TDateTime DataViagem);
    // Rows whose names hold Password, Token or Secret read as missing here: they are the
    // service's own credentials, never a terminal's business.
    std::string Parametro(const std::string& Nome, const std::string& Seccionamento_Codigo);
    // A line break in the sender, recipients or subject is refused: the queue's sender
    // writes them as mail headers.
    void EnviarEmail(const TEnviarEmail& aDados);
    // The published form: the server's own notices are queued through EnviarEmail from
    // inside its flows; a client that queues a message of its own (any text, any
    // recipient, under the company's sender) needs the back-office permission.
    void EnviarEmailRemoto(const TEnviarEmail& aDados);
    // ---- end Seccionamento ----

    // ---- UF ----
    Variant LocalidadeSetText(const std::string& Text);
    Variant LocalidadeBairroSetText(const std::string& Text);
    Variant LocalidadeLogradouroSetText(const std::string& Text);
    Variant UFSetText(const std::string& Text, const std::string& Filtro);
    Variant UFPaisSetText(int32_t Pais_Id);
    Variant UF_ContingenciaManual();
    // In process only (it takes the caller's dataset); Filtro is not used.
    void UFFiltroSetText(platform::DataSet& cds, std::string CampoId, std::string CampoSigla,
                         std::string CampoNome, std::string CampoPais, std::string Sigla, std::string Filtro,
                         std::string MsgNaoCad);
    double ICMSUFEquivalencia_Seccionamento(const std::string& pOrigem_Codigo, const std::string& pDestino_Codigo);
    double ICMSUFEquivalencia_UF(const std::string& pUF_Origem, const std::string& pUF_Destino);
    // The ICMS base of a fare inside one state: the state's reduction rate of the fare,
    // to four decimals with halves to even; the fare itself between two states.
    Currency ValorReducaoBaseDeCalculoUF(const std::string& pOrigem_Codigo, const std::string& pDestino_Codigo,
                                         Currency& pValorTarifa);
    bool VerificaTrechoEstadual(const std::string& Embarque, const std::string& Desembarque);
    bool VerificarLinhaEstadual(const std::string& Linha_Codigo);
    bool VerificarSeLinhaEstadualRondonia(const std::string& Linha_Codigo);
    std::string LojaTEF_MultiEmpresa(const std::string& pUF, const std::string& pEmpresa);
    std::string LojaPIX_MultiEmpresa(const std::string& pUF, const std::string& pEmpresa);
    bool UFHabilitado_MultiEmpresa(const std::string& pUF);
    bool BancoSetText(const std::string& pCodigo, int32_t& iId, std::string& sNome);
    std::string BandeiraTEF_Descricao(int32_t pId);
    std::string RedeTEF_Descricao(int32_t pId);
    Variant ListaBandeiraTEF();
    Variant ListaRedeTEF();
    // ---- end UF ----

    // ---- Linha ----
    std::string CodigoEmpresaLInha(const std::string& Linha_Codigo);
    std::string EmpresaLinha(const std::string& Linha_Codigo);
    std::string LinhaSetText(const std::string& Linha_Codigo);
    std::string PrefixoLinha(const std::string& Linha_Codigo, const std::string& Categoria_Codigo);
    void EmpresaSetText(const std::string& Codigo, int32_t& Id, std::string& Nome, std::string& NomeUsual);
    std::string CNPJPessoaEmpresa(const std::string& Codigo);
    std::string CategoriaSATConvencional();
    std::string CategoriaSAT_Lista(int32_t MapaPoltrona_Id);
    std::string CategoriaSetText(const std::string& Text);
    Variant TipoVeiculoSetText(int32_t TipoVeiculo_Id);
    std::string TipoVeiculo_DescricaoReduzida(const std::string& CategoriaSAT);
    int32_t TipoVeiculo_Id(const std::string& CategoriaSAT);
    std::string VeiculoPlaca(const std::string& VeiculoCodigo);
    std::string ProdutoDescricaoSetText(const std::string& pCodigo);
    Variant ProdutoSetText(const std::string& Codigo);
    Variant Horario(const std::string& Filtro);
    int32_t MapaPoltronaId_Viagem(int32_t iViagem_Id);
    bool VerificarVendaMultiplasTarifas(int32_t Horario_Id);
    Variant CarregarAcaoDeVendaNoMenu(const std::string& pAgencia_Codigo);
    std::string TipoBilhete_Descricao(const std::string& pTipoBilhete_Codigo);
    Variant ViagemMotivoTipo();
    // 1 for an unknown description (the literal 1, whatever ids exist).
    int32_t ViagemMotivoTipo_Id(const std::string& MotivoViagem);
    std::string ViagemMotivoTipo_Descricao(int32_t MotivoViagem_Id);
    int32_t ViagemMotivoTipo_Id_Default();
    std::string ViagemMotivoTipo_Descricao_Default();
    int32_t ViagemMotivoTipo_Acompanhante_Id();
    std::string ViagemMotivoTipo_Acompanhante_Descricao();
    // Marks the rebooking reprinted. On a TCP session the agency must be the principal's.
    double ValorRemarcacao(const std::string& pAgencia, const std::string& pEmpresa, const std::string& pSerie,
                           const std::string& pModelo, const std::string& pBilhete);
    double ValorSubstituicao(const std::string& pEmpresa, const std::string& pSerie, const std::string& pModelo,
                             const std::string& pBilehte);
    // ---- end Linha ----

    // ---- Pessoa ----
    Variant ClienteSetText(const std::string& Text, const std::string& Filtro);
    // By id when Id is not 0, else by CPF ("Residencial") or CNPJ ("Comercial"); any
    // other Tipo names nobody and is refused like an unknown person.
    Variant PessoaSetText(const std::string& CPF_CNPJ, const std::string& Tipo, int32_t& Id);
    Variant PessoaJovemSetText(const std::string& CPF_CNPJ, const std::string& Tipo, int32_t& Id);
    Variant PessoaCPFSetText(const std::string& CPF);
    // pExcept changes nothing: an unknown person is always refused.
    Variant PessoaCPF_CNPJSetTex(const std::string& CPF_CNPJ, bool& pExcept);
    Variant PessoaFisicaNomeCPF(int32_t PessoaFisica_Id);
    Variant PessoaIDSetTex(int32_t Pessoa_Id);
    bool ContratoRequisitadaPessoa(int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual,
                                   std::string& NumDocto, std::string& RG, std::string& Telefone);
    bool ContratoClientePessoa(int32_t Pessoa_Id, std::string& Nome, std::string& NomeUsual, std::string& NumDocto,
                               std::string& RG, std::string& Telefone);
    Variant FuncionarioSetText(const std::string& Codigo, const std::string& Filtro);
    Variant FuncionarioSatSetText(const std::string& Codigo, const std::string& Filtro);
    Variant PessoaFuncionarioCodigoSetTex(const std::string& Codigo);
    Variant MotoristaSetText(const std::string& PessoaFuncionario_Codigo);
    std::string Funcionario_NomeUsual(const std::string& Codigo, const std::string& CodigoSAT);
    void BuscarTipoRmd(TTipoRmd& RMD, const std::string& Funcionario_CodigoSAT);
    std::string TipoRmdSetText(const std::string& pCodigo);
    Variant UsuarioLoginSetText(const std::string& Text);
    std::string UsuarioNome(const std::string& Login);
    bool VerificarPermissaoIsentarRemarcacao(int32_t Pessoa_Id, std::string& Nome);
    bool VerificaPesquisaSatisfacao(int32_t usuario);
    // ---- end Pessoa ----

    // ---- Passe ----
    Variant NumeroPessoaPasseSetText(const std::string& Numero);
    Variant VerificarPasseLivreSetText(const std::string& Numero);
    Variant VerificarPasseLivreNumeroCPFSetText(const std::string& sNumero, const std::string& sCpf);
    Variant VerificarPasseAuditoresSetText(const std::string& Numero);
    Variant VerificarPasseAuditoresNumeroCPFSetText(const std::string& sNumero, const std::string& sCpf);
    Variant VerificarPasseDeficienteSetText(const std::string& Numero);
    Variant VerificarPasseDeficienteDocumentoSetText(const std::string& sCPF, const std::string& sNumero);
    Variant VerificarPasseDeficientePessoaId(int32_t iPessoa_Id);
    Variant VerificarPasseAcompanhanteSetText(const std::string& PessoaPasse_Id);
    Variant PessoaPasseCategoria(int32_t pPessoaPasse_Id);
    // Stores 1/0 for the need and 1/2 (not 0) for the kind of boarding assistance.
    void AtualizarPessoaPasseDeficiente(int32_t pPessoaPasse_Id, bool eNecessitaDeAuxilioNoEmbarque,
                                        bool eTipoDeAuxilioNoEmbarque);
    // ---- end Passe ----
};
