-- Stand-ins of the company routines the schedule search, the schedule validator and the
-- seat-map model call. Each keeps the contract the server relies on (arguments in order,
-- result columns, answers left in a TEMPORARY table named like the procedure so that
-- sessions never read each other's) with the least logic that makes the callers' paths
-- real; the company's own routines replace them in production.

DELIMITER //

-- Schedule search. Stands in for the company procedure: the schedules of the lines whose
-- itinerary (in the schedule's direction) holds the boarding stop before the alighting
-- stop, with their trip of the date (0 when none), left out by the include flags (0:
-- leave such departures out), plus one row per connection from the origin to the
-- destination, described by its first leg. Times: minutes of travel = kilometres.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsHorarios(
  IN pDataViagem DATE, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10),
  IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10),
  IN pIncluirParalisado INT, IN pIncluirBloqueado INT, IN pIncluirCancelado INT,
  IN pIncluirConcluido INT, IN pIncluirSemFreq INT,
  IN pLinha VARCHAR(10), IN pHoraSaida TIME, IN pSentido VARCHAR(5))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsHorarios;
  CREATE TEMPORARY TABLE Proc_ConsHorarios (
    Horario_Id INT NOT NULL,
    Viagem_Id INT NOT NULL DEFAULT 0,
    Conexao_Id INT NOT NULL DEFAULT 0,
    Descricao VARCHAR(60) NULL,
    DataSaidaRef DATE NULL,
    HoraSaidaRef TIME NULL,
    DataSaidaInicial DATE NULL,
    HoraSaidaInicial TIME NULL,
    Sentido VARCHAR(5) NULL,
    Tipo VARCHAR(20) NULL,
    Linha_Id INT NULL,
    Linha_Codigo VARCHAR(10) NULL,
    Linha_Descricao VARCHAR(120) NULL,
    Linha_Prefixo VARCHAR(15) NULL,
    Linha_Tipo VARCHAR(20) NULL,
    Linha_Recurso INT NOT NULL DEFAULT 0,
    Empresa_Codigo VARCHAR(10) NULL,
    Empresa_Nome VARCHAR(100) NULL,
    TipoVeiculo_Id INT NULL,
    TipoVeiculo_DescEmpresa VARCHAR(60) NULL,
    TipoVeiculo_DescReduzida VARCHAR(20) NULL,
    TipoVeiculo_Categoria_DescricaoReduzida VARCHAR(20) NULL,
    TipoVeiculo_CategoriaSAT VARCHAR(2) NULL,
    HoraViagem TIME NULL,
    DataChegada DATE NULL,
    HoraChegada TIME NULL,
    TempoViagem INT NOT NULL DEFAULT 0,
    Horario_AproveitamentoSimultaneo INT NOT NULL DEFAULT 0
  );

  INSERT INTO Proc_ConsHorarios
  SELECT h.Id, IFNULL(v.Id, 0), 0, h.Descricao,
         pDataViagem, IFNULL(v.HoraSaida, h.HoraSaida), pDataViagem, IFNULL(v.HoraSaida, h.HoraSaida),
         h.Sentido, IFNULL(v.Tipo, h.Tipo), l.Id, l.Codigo,
         IF(h.Sentido = 'Ida', CONCAT(so.Nome, ' x ', sd.Nome), CONCAT(sd.Nome, ' x ', so.Nome)),
         NULL, l.Tipo, (SELECT COUNT(*) FROM VRK.LinhaRecurso r WHERE r.Linha_Id = l.Id),
         pe.Codigo, pe.Nome, tv.Id, tv.Descricao_Empresa, tv.Descricao_Reduzida, tv.Descricao_Reduzida,
         tv.CategoriaSAT,
         ADDTIME(IFNULL(v.HoraSaida, h.HoraSaida), SEC_TO_TIME(ROUND(ke.KmPercurso) * 60)),
         pDataViagem,
         ADDTIME(IFNULL(v.HoraSaida, h.HoraSaida), SEC_TO_TIME(ROUND(kd.KmPercurso) * 60)),
         ROUND(kd.KmPercurso - ke.KmPercurso), h.AproveitamentoSimultaneo
  FROM VRK.Horario h
  JOIN VRK.Linha l ON l.Id = h.Linha_Id
  LEFT JOIN VRK.Seccionamento so ON so.Id = l.SeccionamentoOrigem_Id
  LEFT JOIN VRK.Seccionamento sd ON sd.Id = l.SeccionamentoDestino_Id
  LEFT JOIN VRK.PessoaEmpresa pe ON pe.Pessoa_Id = l.Pessoa_Id
  LEFT JOIN VRK.Viagem v ON v.Id = (SELECT MIN(v2.Id) FROM VRK.Viagem v2
                                    WHERE v2.Horario_Id = h.Id AND v2.DataSaida = pDataViagem)
  LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = IFNULL(v.TipoVeiculo_Id, h.TipoVeiculo_Id)
  JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = l.Id
  JOIN VRK.LinhaKmTempo ke ON ke.ItinerarioLinhaRota_Id = ilr.Id AND ke.Sentido = IF(h.Sentido = 'Ida', '1', '2')
  JOIN VRK.ComplementoRota ce ON ce.Id = ke.ComplementoRota_Id
  JOIN VRK.Seccionamento se ON se.Id = ce.Seccionamento_Id AND se.Codigo = pEmbarque
  JOIN VRK.LinhaKmTempo kd ON kd.ItinerarioLinhaRota_Id = ilr.Id AND kd.Sentido = ke.Sentido
  JOIN VRK.ComplementoRota cd ON cd.Id = kd.ComplementoRota_Id
  JOIN VRK.Seccionamento sa ON sa.Id = cd.Seccionamento_Id AND sa.Codigo = pDesembarque
  WHERE ke.KmPercurso < kd.KmPercurso
    AND (pLinha IS NULL OR l.Codigo = pLinha)
    AND (pHoraSaida IS NULL OR h.HoraSaida = pHoraSaida)
    AND (pSentido IS NULL OR h.Sentido = pSentido)
    AND (pIncluirParalisado <> 0 OR NOT EXISTS (
          SELECT 1 FROM VRK.HorarioParalisacao hp
          WHERE hp.Horario_Id = h.Id AND pDataViagem BETWEEN hp.DataInicial AND hp.DataFinal))
    AND (pIncluirBloqueado <> 0 OR (
          IFNULL((SELECT hs.Situacao FROM VRK.HorarioSituacao hs WHERE hs.Horario_Id = h.Id
                  AND hs.DataSituacao <= pDataViagem ORDER BY hs.Id DESC LIMIT 1), '') <> 'Bloqueado'
      AND IFNULL((SELECT vs.Situacao FROM VRK.ViagemSituacao vs WHERE vs.Viagem_Id = v.Id
                  AND vs.DataSituacao <= pDataViagem ORDER BY vs.Id DESC LIMIT 1), '') <> 'Bloqueada'))
    AND (pIncluirCancelado <> 0 OR (
          IFNULL((SELECT hs.Situacao FROM VRK.HorarioSituacao hs WHERE hs.Horario_Id = h.Id
                  AND hs.DataSituacao <= pDataViagem ORDER BY hs.Id DESC LIMIT 1), '') <> 'Cancelado'
      AND IFNULL((SELECT vs.Situacao FROM VRK.ViagemSituacao vs WHERE vs.Viagem_Id = v.Id
                  AND vs.DataSituacao <= pDataViagem ORDER BY vs.Id DESC LIMIT 1), '') <> 'Cancelada'))
    AND (pIncluirConcluido <> 0 OR
          IFNULL((SELECT vs.Situacao FROM VRK.ViagemSituacao vs WHERE vs.Viagem_Id = v.Id
                  AND vs.DataSituacao <= pDataViagem ORDER BY vs.Id DESC LIMIT 1), '') <> 'Concluída')
    -- Listed only when the schedule validator would let it be sold: an extra trip or
    -- schedule runs outside the frequencies; any other by the one frequency rule.
    AND (pIncluirSemFreq <> 0 OR IFNULL(v.Tipo, h.Tipo) IN ('Extra', 'Deslocamento')
      OR VRK.Func_HorarioNaFrequencia(h.Id, pDataViagem));

  -- Connections from the origin to the destination that are not blocked.
  INSERT INTO Proc_ConsHorarios
  SELECT h.Id, IFNULL(t.Viagem_Id, IFNULL((SELECT MIN(v2.Id) FROM VRK.Viagem v2
                                           WHERE v2.Horario_Id = h.Id AND v2.DataSaida = pDataViagem), 0)),
         c.Id, c.Descricao, pDataViagem, h.HoraSaida, pDataViagem, h.HoraSaida, h.Sentido, h.Tipo,
         l.Id, l.Codigo, c.Descricao, NULL, l.Tipo, 0, pe.Codigo, pe.Nome,
         tv.Id, tv.Descricao_Empresa, tv.Descricao_Reduzida, tv.Descricao_Reduzida, tv.CategoriaSAT,
         h.HoraSaida, pDataViagem, h.HoraSaida, 0, h.AproveitamentoSimultaneo
  FROM VRK.HorarioConexao c
  JOIN VRK.Seccionamento so ON so.Id = c.Seccionamento_Id_Origem AND so.Codigo = pOrigem
  JOIN VRK.Seccionamento sd ON sd.Id = c.Seccionamento_Id_Destino AND sd.Codigo = pDestino
  JOIN VRK.HorarioConexaoTrecho t ON t.Id = (SELECT MIN(t2.Id) FROM VRK.HorarioConexaoTrecho t2
                                            WHERE t2.HorarioConexao_Id = c.Id)
  JOIN VRK.Horario h ON h.Id = t.Horario_Id
  JOIN VRK.Linha l ON l.Id = h.Linha_Id
  LEFT JOIN VRK.PessoaEmpresa pe ON pe.Pessoa_Id = l.Pessoa_Id
  LEFT JOIN VRK.TipoVeiculo tv ON tv.Id = h.TipoVeiculo_Id
  WHERE IFNULL((SELECT cs.Situacao FROM VRK.HorarioConexaoSituacao cs WHERE cs.HorarioConexao_Id = c.Id
                ORDER BY cs.Id DESC LIMIT 1), '') <> 'Bloqueada'
    AND (pLinha IS NULL OR l.Codigo = pLinha)
    AND (pHoraSaida IS NULL OR h.HoraSaida = pHoraSaida)
    AND (pSentido IS NULL OR h.Sentido = pSentido);
END //

-- Cashback offer. Stands in for the company procedure: the line's offer in force on the
-- travel date (the lowest id), as one row of the answer table.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsCashback(
  IN pDataVenda DATE, IN pDataViagem DATE, IN pLinha_Codigo VARCHAR(10), IN pDataSaida DATE,
  IN pHoraSaida TIME, IN pHorario_Sentido VARCHAR(5), IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10),
  IN pEmbarque VARCHAR(10), IN pDesembarque VARCHAR(10), IN pAgencia VARCHAR(10), IN pTipoVeiculo_Id INT)
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_ConsCashback;
  CREATE TEMPORARY TABLE Proc_ConsCashback (
    CashBack_Id INT NOT NULL DEFAULT 0,
    CashBack_Descricao VARCHAR(60) NULL,
    Cashback_Tipo VARCHAR(20) NULL,
    CashBack_Valor DECIMAL(12,2) NOT NULL DEFAULT 0,
    CashBack_VendaEmAberto TINYINT NOT NULL DEFAULT 0,
    Cashback_Emissor VARCHAR(40) NULL
  );
  INSERT INTO Proc_ConsCashback
  SELECT cb.Id, cb.Descricao, cb.Tipo, cb.Valor, cb.VendaEmAberto, cb.Emissor
  FROM VRK.Cashback cb JOIN VRK.Linha l ON l.Id = cb.Linha_Id
  WHERE l.Codigo = pLinha_Codigo
    AND (cb.DataInicial IS NULL OR cb.DataInicial <= pDataViagem)
    AND (cb.DataFinal IS NULL OR cb.DataFinal >= pDataViagem)
  ORDER BY cb.Id LIMIT 1;
END //

-- Sale restriction of a trip. Stands in for the company routines: a restriction row of
-- the trip applies when its origin and destination (when set) are the stretch's boarding
-- and alighting stops (the origin and destination when those are empty) and its type is
-- 'Ambos' or the type asked for. The function answers the first message ('' when none);
-- the procedure leaves it, with its blocking flag, in the answer table.
CREATE OR REPLACE FUNCTION VRK.Func_VerificarViagemRestricaoVenda(
  pViagem_Id INT, pOrigem VARCHAR(10), pDestino VARCHAR(10), pEmbarque VARCHAR(10),
  pDesembarque VARCHAR(10), pPoltrona INT, pTipo VARCHAR(20), pTipoRestricao VARCHAR(10))
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  RETURN IFNULL((
    SELECT r.Mensagem FROM VRK.ViagemRestricaoVenda r
    LEFT JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
    LEFT JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
    WHERE r.Viagem_Id = pViagem_Id
      AND (r.TipoRestricao = 'Ambos' OR r.TipoRestricao = pTipoRestricao)
      AND (r.Seccionamento_Id_Origem IS NULL OR so.Codigo = IF(IFNULL(pEmbarque, '') = '', pOrigem, pEmbarque))
      AND (r.Seccionamento_Id_Destino IS NULL OR sd.Codigo = IF(IFNULL(pDesembarque, '') = '', pDestino, pDesembarque))
    ORDER BY r.Id LIMIT 1), '');
END //

CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarViagemRestricaoVenda(
  IN pViagem_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10), IN pEmbarque VARCHAR(10),
  IN pDesembarque VARCHAR(10), IN pPoltrona INT, IN pTipo VARCHAR(20), IN pTipoRestricao VARCHAR(10))
BEGIN
  DROP TEMPORARY TABLE IF EXISTS Proc_VerificarViagemRestricaoVenda;
  CREATE TEMPORARY TABLE Proc_VerificarViagemRestricaoVenda (
    BloquearAproveitamento INT NOT NULL DEFAULT 0,
    Mensagem VARCHAR(255) NULL
  );
  INSERT INTO Proc_VerificarViagemRestricaoVenda
  SELECT r.BloquearAproveitamento, r.Mensagem FROM VRK.ViagemRestricaoVenda r
  LEFT JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
  LEFT JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
  WHERE r.Viagem_Id = pViagem_Id
    AND (r.TipoRestricao = 'Ambos' OR r.TipoRestricao = pTipoRestricao)
    AND (r.Seccionamento_Id_Origem IS NULL OR so.Codigo = IF(IFNULL(pEmbarque, '') = '', pOrigem, pEmbarque))
    AND (r.Seccionamento_Id_Destino IS NULL OR sd.Codigo = IF(IFNULL(pDesembarque, '') = '', pDestino, pDesembarque))
  ORDER BY r.Id LIMIT 1;
END //

-- Legs of a connection. Stands in for the company procedure: every leg in order with its
-- trip and the codes of its first and last stops, as the CALL's result set.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsHorarioConexaoTrecho(
  IN pConexao_Id INT, IN pOrigem VARCHAR(10), IN pDestino VARCHAR(10))
BEGIN
  SELECT IFNULL(t.Viagem_Id, 0) AS Viagem_Id, si.Codigo AS Origem_Codigo, sf.Codigo AS Destino_Codigo
  FROM VRK.HorarioConexaoTrecho t
  JOIN VRK.Seccionamento si ON si.Id = t.Seccionamento_Id_Inicial
  JOIN VRK.Seccionamento sf ON sf.Id = t.Seccionamento_Id_Final
  WHERE t.HorarioConexao_Id = pConexao_Id
  ORDER BY t.Id;
END //

-- Route segment of a stretch. Stands in for the company procedure: the segment of the
-- line whose ends hold the boarding and alighting stops between them (outbound
-- kilometres), as the CALL's result set (Origem, Destino); no row when none.
CREATE OR REPLACE PROCEDURE VRK.Proc_VerificarRecurso_DS(
  IN pLinha_Codigo VARCHAR(10), IN pEmbarque_Codigo VARCHAR(10), IN pDesembarque_Codigo VARCHAR(10))
BEGIN
  SELECT so.Codigo AS Origem, sd.Codigo AS Destino
  FROM VRK.LinhaRecurso r
  JOIN VRK.Linha l ON l.Id = r.Linha_Id AND l.Codigo = pLinha_Codigo
  JOIN VRK.Seccionamento so ON so.Id = r.Seccionamento_Id_Origem
  JOIN VRK.Seccionamento sd ON sd.Id = r.Seccionamento_Id_Destino
  JOIN VRK.ItinerarioLinhaRota ilr ON ilr.Linha_Id = l.Id
  JOIN VRK.LinhaKmTempo ko ON ko.ItinerarioLinhaRota_Id = ilr.Id AND ko.Sentido = '1'
  JOIN VRK.ComplementoRota co ON co.Id = ko.ComplementoRota_Id AND co.Seccionamento_Id = so.Id
  JOIN VRK.LinhaKmTempo kd ON kd.ItinerarioLinhaRota_Id = ilr.Id AND kd.Sentido = '1'
  JOIN VRK.ComplementoRota cd ON cd.Id = kd.ComplementoRota_Id AND cd.Seccionamento_Id = sd.Id
  JOIN VRK.Seccionamento se ON se.Codigo = pEmbarque_Codigo
  JOIN VRK.LinhaKmTempo ke ON ke.ItinerarioLinhaRota_Id = ilr.Id AND ke.Sentido = '1'
  JOIN VRK.ComplementoRota ce ON ce.Id = ke.ComplementoRota_Id AND ce.Seccionamento_Id = se.Id
  JOIN VRK.Seccionamento sa ON sa.Codigo = pDesembarque_Codigo
  JOIN VRK.LinhaKmTempo ka ON ka.ItinerarioLinhaRota_Id = ilr.Id AND ka.Sentido = '1'
  JOIN VRK.ComplementoRota ca ON ca.Id = ka.ComplementoRota_Id AND ca.Seccionamento_Id = sa.Id
  WHERE LEAST(ke.KmPercurso, ka.KmPercurso) >= ko.KmPercurso
    AND GREATEST(ke.KmPercurso, ka.KmPercurso) <= kd.KmPercurso
  ORDER BY r.Id LIMIT 1;
END //

-- Vehicle categories of a seat layout, as comma lists in the order of their blocks.
-- Stand in for the company functions.
CREATE OR REPLACE FUNCTION VRK.Func_ViagemMapaPoltrona_Categoria(pMapaPoltrona_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  RETURN IFNULL((SELECT GROUP_CONCAT(tv.CategoriaSAT ORDER BY m.PoltronaInicial, m.Id SEPARATOR ',')
                 FROM VRK.MapaPoltronaTipoVeiculo m JOIN VRK.TipoVeiculo tv ON tv.Id = m.TipoVeiculo_Id
                 WHERE m.MapaPoltrona_Id = pMapaPoltrona_Id), '');
END //

CREATE OR REPLACE FUNCTION VRK.Func_ViagemMapaPoltrona_Categoria_DescricaoReduzida(pMapaPoltrona_Id INT)
RETURNS VARCHAR(255)
READS SQL DATA
BEGIN
  RETURN IFNULL((SELECT GROUP_CONCAT(tv.Descricao_Reduzida ORDER BY m.PoltronaInicial, m.Id SEPARATOR ',')
                 FROM VRK.MapaPoltronaTipoVeiculo m JOIN VRK.TipoVeiculo tv ON tv.Id = m.TipoVeiculo_Id
                 WHERE m.MapaPoltrona_Id = pMapaPoltrona_Id), '');
END //

-- Occupancy class of the seats of a trip. Stands in for the company procedure: the
-- classes the yield tool stored for the trip, as the CALL's result set.
CREATE OR REPLACE PROCEDURE VRK.Proc_ConsAproveitamentoPoltrona(
  IN pViagem_Id INT, IN pCodOrigem VARCHAR(10), IN pCodDestino VARCHAR(10))
BEGIN
  SELECT Poltrona, Classificacao FROM VRK.ViagemAproveitamentoPoltrona
  WHERE Viagem_Id = pViagem_Id ORDER BY Poltrona, Id;
END //

-- Whether a promotional sale is in force on a date. Stands in for the company function:
-- 1 inside the sale's dates, else 0.
CREATE OR REPLACE FUNCTION VRK.Func_VendaBilheteFrequencia(
  pVendaBilhete_Id INT, pData DATE, pAgencia_Codigo VARCHAR(10))
RETURNS INT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.VendaBilhete vb WHERE vb.Id = pVendaBilhete_Id
                 AND (vb.DataInicial IS NULL OR vb.DataInicial <= pData)
                 AND (vb.DataFinal IS NULL OR vb.DataFinal >= pData));
END //

-- Whether the boarding of a trip at a stop has been typed in. Stands in for the company
-- function.
CREATE OR REPLACE FUNCTION VRK.Func_ExisteDigitacaoCarro(pViagem_Id INT, pSeccionamento_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN EXISTS (SELECT 1 FROM VRK.ViagemDigitacaoCarro d
                 WHERE d.Viagem_Id = pViagem_Id AND d.Seccionamento_Id = pSeccionamento_Id);
END //

-- Whether a reservation still holds as far as ALP goes. Stands in for the company
-- function: false only for a reservation whose ALP authorisation was withdrawn.
CREATE OR REPLACE FUNCTION VRK.Func_RetornarReservaAlp(pMSGPA50_Id INT)
RETURNS INT
READS SQL DATA
BEGIN
  RETURN NOT EXISTS (SELECT 1 FROM VRK.ALPPassagemReserva a
                     WHERE a.MSGPA50_Id = pMSGPA50_Id AND a.Ativo = 0);
END //

DELIMITER ;
