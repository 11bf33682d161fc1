-- Schedule search. Stands in for the company procedure: the schedules of the lines whose
-- itinerary (in the schedule's direction) holds the boarding stop before the alighting
-- stop, with their trip of the date (0 when none), left out by the include flags (0:
-- leave such departures out), plus one row per connection from the origin to the
-- destination, described by its first leg. Times: minutes of travel = kilometres.
DELIMITER //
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
    -- schedule runs outside the frequencies; any other by the frequency rule of
    -- VRK.Func_HorarioNaFrequencia, written here as subqueries of this statement (the
    -- function costs a routine call and a plan per listed schedule, most of the search's
    -- time): a listed date, or a frequency in force on the date (a validity not called off)
    -- running on the weekday, or on the holiday when it includes holidays, and not on a
    -- holiday it excludes. A holiday is national or of the state of the line's granting
    -- authority; it is looked up only for a frequency whose holiday mode asks.
    AND (pIncluirSemFreq <> 0 OR IFNULL(v.Tipo, h.Tipo) IN ('Extra', 'Deslocamento')
      OR EXISTS (SELECT 1 FROM VRK.HorarioData hd WHERE hd.Horario_Id = h.Id AND hd.Data = pDataViagem)
      OR EXISTS (
        SELECT 1 FROM VRK.HorarioFrequencia hf
          JOIN VRK.Frequencia f ON f.Id = hf.Frequencia_Id
          JOIN VRK.FrequenciaVigencia fv ON fv.Frequencia_Id = f.Id
          JOIN VRK.Vigencia vg ON vg.Id = fv.Vigencia_Id
         WHERE hf.Horario_Id = h.Id
           AND (vg.DataInicial IS NULL OR vg.DataInicial <= pDataViagem)
           AND (vg.DataFinal IS NULL OR vg.DataFinal >= pDataViagem)
           AND NOT EXISTS (SELECT 1 FROM VRK.VigenciaCancel vc WHERE vc.Vigencia_Id = vg.Id)
           AND (ELT(DAYOFWEEK(pDataViagem), f.Domingo, f.Segunda, f.Terca, f.Quarta, f.Quinta, f.Sexta,
                    f.Sabado) = 1
                OR (f.Feriado = 'Incluir' AND EXISTS (
                      SELECT 1 FROM VRK.Feriado fe
                       WHERE ((fe.Tipo = 'Móvel' AND fe.DataMovel = pDataViagem)
                              OR (fe.Tipo = 'Fixo' AND fe.Dia = DAY(pDataViagem) AND fe.Mes = MONTH(pDataViagem)))
                         AND (fe.UF_Id IS NULL OR fe.UF_Id = (SELECT pc.UF_Id FROM VRK.PoderConcedente pc
                                                               WHERE pc.Id = l.PoderConcedente_Id)))))
           AND NOT (f.Feriado = 'Excluir' AND EXISTS (
                      SELECT 1 FROM VRK.Feriado fe
                       WHERE ((fe.Tipo = 'Móvel' AND fe.DataMovel = pDataViagem)
                              OR (fe.Tipo = 'Fixo' AND fe.Dia = DAY(pDataViagem) AND fe.Mes = MONTH(pDataViagem)))
                         AND (fe.UF_Id IS NULL OR fe.UF_Id = (SELECT pc.UF_Id FROM VRK.PoderConcedente pc
                                                               WHERE pc.Id = l.PoderConcedente_Id))))));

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
DELIMITER ;
